#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <array>
#include <optional>

// A colour as the settings file keeps it: 0x00BBGGRR (red in the low byte), or, with the top bit
// set, 0x80000000 plus the index of a system colour.
using ColourValue = qint32;

constexpr ColourValue SystemColour(int index)
{
    return static_cast<ColourValue>(0x80000000u | static_cast<quint32>(index));
}

// The system colours the console's design uses.
constexpr ColourValue SystemWindowBackground = SystemColour(5);
constexpr ColourValue SystemWindowText = SystemColour(8);
constexpr ColourValue SystemButtonFace = SystemColour(15);
constexpr ColourValue SystemButtonText = SystemColour(18);

struct NamedColour {
    const char *Name;
    ColourValue Value;
};

// The seven colours the options window offers, in the order it lists them.
constexpr std::array<NamedColour, 7> ColourTable = {{
    {"Red", 255},
    {"Black", 0},
    {"Green", 65280},
    {"Blue", 16711680},
    {"Dark Red", 128},
    {"Dark Green", 16384},
    {"Dark Blue", 4194304},
}};

// The value of the colour of exactly this name (letter case included).
std::optional<ColourValue> FindNamedColour(const QString &name);

// Stored colour text: a signed decimal number that fits in 32 bits, with an optional sign and
// nothing else. Nothing (nullopt) for anything else.
std::optional<ColourValue> ParseColourValue(const QString &text);
QString ColourValueText(ColourValue value);

// The palette role standing for a system colour (15 button face, 8 window text, 5 window, ...);
// nothing for a plain colour or an index that names no system colour.
std::optional<QPalette::ColorRole> SystemColourRole(ColourValue value);

// The colour a value stands for, system colours taken from the given palette; nothing for an
// unknown system colour.
std::optional<QColor> ColourFromValue(ColourValue value, const QPalette &system);
ColourValue ColourValueFromColour(const QColor &colour);
