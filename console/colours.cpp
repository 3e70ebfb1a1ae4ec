#include "colours.h"

#include <limits>
#include <utility>

namespace {

// Windows system colour indices and the palette roles that stand for them.
constexpr std::array<std::pair<int, QPalette::ColorRole>, 30> SystemColourRoles = {{
    {0, QPalette::Mid},              // scroll bar
    {1, QPalette::Dark},             // desktop
    {2, QPalette::Highlight},        // active caption
    {3, QPalette::Mid},              // inactive caption
    {4, QPalette::Window},           // menu
    {5, QPalette::Base},             // window (the inside of text boxes)
    {6, QPalette::Shadow},           // window frame
    {7, QPalette::WindowText},       // menu text
    {8, QPalette::WindowText},       // window text
    {9, QPalette::HighlightedText},  // caption text
    {10, QPalette::Button},          // active border
    {11, QPalette::Button},          // inactive border
    {12, QPalette::Dark},            // application workspace
    {13, QPalette::Highlight},       // highlight
    {14, QPalette::HighlightedText}, // highlighted text
    {15, QPalette::Button},          // button face
    {16, QPalette::Dark},            // button shadow
    {17, QPalette::PlaceholderText}, // grey text
    {18, QPalette::ButtonText},      // button text
    {19, QPalette::WindowText},      // inactive caption text
    {20, QPalette::Light},           // button highlight
    {21, QPalette::Shadow},          // 3D dark shadow
    {22, QPalette::Midlight},        // 3D light
    {23, QPalette::ToolTipText},     // tooltip text
    {24, QPalette::ToolTipBase},     // tooltip background
    {26, QPalette::Link},            // hot-tracked item
    {27, QPalette::Highlight},       // gradient of the active caption
    {28, QPalette::Mid},             // gradient of the inactive caption
    {29, QPalette::Highlight},       // menu highlight
    {30, QPalette::Window},          // menu bar
}};

} // namespace

std::optional<ColourValue> FindNamedColour(const QString &name)
{
    for (const NamedColour &colour : ColourTable) {
        if (name == QLatin1String(colour.Name))
            return colour.Value;
    }
    return std::nullopt;
}

std::optional<ColourValue> ParseColourValue(const QString &text)
{
    qsizetype position = 0;
    bool negative = false;
    if (position < text.size() && (text.at(position) == QLatin1Char('-') || text.at(position) == QLatin1Char('+'))) {
        negative = text.at(position) == QLatin1Char('-');
        ++position;
    }
    if (position == text.size())
        return std::nullopt;
    qint64 magnitude = 0;
    for (; position < text.size(); ++position) {
        const QChar digit = text.at(position);
        if (digit < QLatin1Char('0') || digit > QLatin1Char('9'))
            return std::nullopt;
        magnitude = magnitude * 10 + (digit.unicode() - '0');
        if (magnitude > qint64(1) << 31)
            return std::nullopt;
    }
    const qint64 value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<ColourValue>(value);
}

QString ColourValueText(ColourValue value)
{
    return QString::number(value);
}

std::optional<QPalette::ColorRole> SystemColourRole(ColourValue value)
{
    if (value >= 0)
        return std::nullopt;
    const quint32 index = static_cast<quint32>(value) & 0x7FFFFFFFu;
    for (const auto &[systemIndex, role] : SystemColourRoles) {
        if (static_cast<quint32>(systemIndex) == index)
            return role;
    }
    return std::nullopt;
}

std::optional<QColor> ColourFromValue(ColourValue value, const QPalette &system)
{
    if (value < 0) {
        const auto role = SystemColourRole(value);
        if (!role)
            return std::nullopt;
        return system.color(QPalette::Active, *role);
    }
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

ColourValue ColourValueFromColour(const QColor &colour)
{
    return colour.red() | colour.green() << 8 | colour.blue() << 16;
}
