#include "typedtext.h"

std::optional<int> ParseWholeNumber(const QString &text, int lowest, int highest)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar digit : digits) {
        if (digit < QLatin1Char('0') || digit > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (digit.unicode() - '0');
        if (value > highest)
            return std::nullopt; // also before a long number could overflow
    }
    if (value < lowest)
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<quint16> ParsePortText(const QString &text)
{
    if (const auto port = ParseWholeNumber(text, 1, 65535))
        return static_cast<quint16>(*port);
    return std::nullopt;
}
