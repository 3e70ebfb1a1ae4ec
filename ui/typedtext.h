#pragma once

#include <QString>

#include <optional>

// What a person types into a box for a number: a whole decimal number from lowest to highest,
// blanks around it and leading zeros allowed. Nothing (nullopt) for anything else.
std::optional<int> ParseWholeNumber(const QString &text, int lowest, int highest);

// A server port typed by the user: a whole number from 1 to 65535, by the rule above.
std::optional<quint16> ParsePortText(const QString &text);
