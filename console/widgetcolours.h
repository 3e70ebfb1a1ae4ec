#pragma once

#include "colours.h"

class QWidget;

enum class ColourSide { Fore, Back };

// Gives a control a colour and keeps the ColourValue it was given, so that what is saved later is
// the same number (a system colour stays a system colour). Text boxes take it as their text and
// background colours, frames and labels as caption or text and background; a main window keeps
// its foreground without drawing with it and paints its background behind its controls.
// False, and nothing changed, when the value names no colour.
bool SetControlColour(QWidget *control, ColourSide side, ColourValue value);

// The ColourValue the control was last given on that side; 0 when it was never given one.
ColourValue ControlColour(const QWidget *control, ColourSide side);
