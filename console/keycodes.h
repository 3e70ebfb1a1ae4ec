#pragma once

#include <Qt>

// The completion rules are written in Windows virtual-key codes; this maps a Qt key to its code.
// Keys that have none give 0. With Qt::KeypadModifier, digits and operators give the keypad codes.
int WindowsKeyCode(int qtKey, Qt::KeyboardModifiers modifiers);

// Whether the release of the key completes the command box: only keys that type a character
// (letters, digits, keypad digits and operators, punctuation), never navigation, editing or
// function keys.
bool CompletesOnRelease(int windowsKeyCode);
