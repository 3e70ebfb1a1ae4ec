/*
 * Turns colours stored as text in the settings into colours on the console's widgets, and back
 * into text. Both whole-scheme passes walk one table of key, control and side, look each key up
 * afresh and skip a step whose lookup yields no usable colour. Group recolouring bypasses the
 * settings and takes its value from the caller. The colours in effect are read from the controls
 * themselves, whether or not they were saved.
 */
#include "colourscheme.h"

#include <QApplication>
#include <QWidget>

namespace {

const QString SchemeSection = QStringLiteral("SCHEME");
const QString DefaultPrefix = QStringLiteral("Def");

} // namespace

ColourScheme::ColourScheme(const Controls &controls, std::function<SettingsLocation()> settingsFile, QObject *parent)
    : QObject(parent), m_controls(controls), m_settingsFile(std::move(settingsFile))
{
}

// One key can colour several controls, so it appears once for each. TBoxBack has no step for the
// command box: neither whole-scheme pass sets that background, which ApplyCommandBoxBackground
// does on its own.
QList<ColourScheme::Step> ColourScheme::Steps() const
{
    const Controls &c = m_controls;
    return {
        {"FormFore", c.Window, ColourSide::Fore},
        {"FormBack", c.Window, ColourSide::Back},
        {"FormFore", c.ResponseFrame, ColourSide::Fore},
        {"FormBack", c.ResponseFrame, ColourSide::Back},
        {"FormFore", c.ControlsFrame, ColourSide::Fore},
        {"FormBack", c.ControlsFrame, ColourSide::Back},
        {"ConFore", c.Log, ColourSide::Fore},
        {"ConBack", c.Log, ColourSide::Back},
        {"TBoxFore", c.AddressBox, ColourSide::Fore},
        {"TBoxFore", c.PortBox, ColourSide::Fore},
        {"TBoxFore", c.PasswordBox, ColourSide::Fore},
        {"TBoxFore", c.CommandBox, ColourSide::Fore},
        {"TBoxBack", c.AddressBox, ColourSide::Back},
        {"TBoxBack", c.PortBox, ColourSide::Back},
        {"TBoxBack", c.PasswordBox, ColourSide::Back},
    };
}

// A colour stored under the key, else under the fallback key; nothing when neither holds one.
std::optional<ColourValue> ColourScheme::StoredColour(const QString &key, const QString &fallbackKey) const
{
    // Asked once per lookup, so a key and its fallback are read from the same place.
    const SettingsLocation file = m_settingsFile();
    for (const QString &candidate : {key, fallbackKey}) {
        // ApplyDefault passes an empty fallback, which must not be looked up as a key.
        if (candidate.isEmpty())
            continue;
        const auto value = ParseColourValue(ReadSetting(SchemeSection, candidate, file));
        // A number that parses can still name no known system colour: -2147483623 is index 25,
        // which has no palette role, so the search goes on to the fallback key.
        if (value && ColourFromValue(*value, QApplication::palette()))
            return value;
    }
    return std::nullopt;
}

void ColourScheme::ApplyStored()
{
    for (const Step &step : Steps()) {
        const QString key = QLatin1String(step.Key);
        if (const auto value = StoredColour(key, DefaultPrefix + key))
            SetControlColour(step.Target, step.Side, *value);
    }
}

void ColourScheme::ApplyDefault()
{
    for (const Step &step : Steps()) {
        if (const auto value = StoredColour(DefaultPrefix + QLatin1String(step.Key), {}))
            SetControlColour(step.Target, step.Side, *value);
    }
}

void ColourScheme::ApplyCommandBoxBackground()
{
    if (const auto value = StoredColour(QStringLiteral("TBoxBack"), QStringLiteral("DefTBoxBack")))
        SetControlColour(m_controls.CommandBox, ColourSide::Back, *value);
}

QList<QWidget *> ColourScheme::GroupTargets(ColourGroup group) const
{
    switch (group) {
    case ColourGroup::GeneralInterface:
        return {m_controls.ControlsFrame, m_controls.ResponseFrame, m_controls.Window};
    case ColourGroup::Console:
        return {m_controls.Log};
    case ColourGroup::TextBox:
        // Unlike Steps, this holds the command box for both sides, so a new text box background
        // reaches it at once.
        return {m_controls.AddressBox, m_controls.PortBox, m_controls.PasswordBox, m_controls.CommandBox};
    }
    return {};
}

void ColourScheme::ApplyToGroup(ColourGroup group, ColourSide side, ColourValue value)
{
    for (QWidget *target : GroupTargets(group))
        SetControlColour(target, side, value);
}

QList<SettingValue> ColourScheme::InEffect() const
{
    // Only the address box is asked for the TBox keys, so a command box background that differs
    // from it is not reported.
    const auto colour = [](const QWidget *control, ColourSide side) {
        return ColourValueText(ControlColour(control, side));
    };
    return {{SchemeSection, QStringLiteral("FormBack"), colour(m_controls.Window, ColourSide::Back)},
            {SchemeSection, QStringLiteral("FormFore"), colour(m_controls.Window, ColourSide::Fore)},
            {SchemeSection, QStringLiteral("ConFore"), colour(m_controls.Log, ColourSide::Fore)},
            {SchemeSection, QStringLiteral("ConBack"), colour(m_controls.Log, ColourSide::Back)},
            {SchemeSection, QStringLiteral("TBoxFore"), colour(m_controls.AddressBox, ColourSide::Fore)},
            {SchemeSection, QStringLiteral("TBoxBack"), colour(m_controls.AddressBox, ColourSide::Back)}};
}
