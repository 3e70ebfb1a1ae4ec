#include "keycodes.h"

#include <array>
#include <utility>

namespace {

using KeyCode = std::pair<int, int>;

// The keypad with Num Lock on.
constexpr std::array KeypadCodes = {
    KeyCode{Qt::Key_0, 96},      KeyCode{Qt::Key_1, 97},         KeyCode{Qt::Key_2, 98},
    KeyCode{Qt::Key_3, 99},      KeyCode{Qt::Key_4, 100},        KeyCode{Qt::Key_5, 101},
    KeyCode{Qt::Key_6, 102},     KeyCode{Qt::Key_7, 103},        KeyCode{Qt::Key_8, 104},
    KeyCode{Qt::Key_9, 105},     KeyCode{Qt::Key_Asterisk, 106}, KeyCode{Qt::Key_Plus, 107},
    KeyCode{Qt::Key_Minus, 109}, KeyCode{Qt::Key_Period, 110},   KeyCode{Qt::Key_Comma, 110},
    KeyCode{Qt::Key_Slash, 111},
};

// A shifted sign has the code of the key that types it on a US keyboard.
constexpr std::array KeyCodes = {
    KeyCode{Qt::Key_Backspace, 8},    KeyCode{Qt::Key_Tab, 9},
    KeyCode{Qt::Key_Backtab, 9},      KeyCode{Qt::Key_Clear, 12},
    KeyCode{Qt::Key_Return, 13},      KeyCode{Qt::Key_Enter, 13},
    KeyCode{Qt::Key_Shift, 16},       KeyCode{Qt::Key_Control, 17},
    KeyCode{Qt::Key_Alt, 18},         KeyCode{Qt::Key_AltGr, 18},
    KeyCode{Qt::Key_Pause, 19},       KeyCode{Qt::Key_CapsLock, 20},
    KeyCode{Qt::Key_Escape, 27},      KeyCode{Qt::Key_Space, 32},
    KeyCode{Qt::Key_PageUp, 33},      KeyCode{Qt::Key_PageDown, 34},
    KeyCode{Qt::Key_End, 35},         KeyCode{Qt::Key_Home, 36},
    KeyCode{Qt::Key_Left, 37},        KeyCode{Qt::Key_Up, 38},
    KeyCode{Qt::Key_Right, 39},       KeyCode{Qt::Key_Down, 40},
    KeyCode{Qt::Key_Print, 44},       KeyCode{Qt::Key_Insert, 45},
    KeyCode{Qt::Key_Delete, 46},      KeyCode{Qt::Key_ParenRight, 48},
    KeyCode{Qt::Key_Exclam, 49},      KeyCode{Qt::Key_At, 50},
    KeyCode{Qt::Key_NumberSign, 51},  KeyCode{Qt::Key_Dollar, 52},
    KeyCode{Qt::Key_Percent, 53},     KeyCode{Qt::Key_AsciiCircum, 54},
    KeyCode{Qt::Key_Ampersand, 55},   KeyCode{Qt::Key_Asterisk, 56},
    KeyCode{Qt::Key_ParenLeft, 57},   KeyCode{Qt::Key_Meta, 91},
    KeyCode{Qt::Key_Menu, 93},        KeyCode{Qt::Key_NumLock, 144},
    KeyCode{Qt::Key_ScrollLock, 145}, KeyCode{Qt::Key_Semicolon, 186},
    KeyCode{Qt::Key_Colon, 186},      KeyCode{Qt::Key_Equal, 187},
    KeyCode{Qt::Key_Plus, 187},       KeyCode{Qt::Key_Comma, 188},
    KeyCode{Qt::Key_Less, 188},       KeyCode{Qt::Key_Minus, 189},
    KeyCode{Qt::Key_Underscore, 189}, KeyCode{Qt::Key_Period, 190},
    KeyCode{Qt::Key_Greater, 190},    KeyCode{Qt::Key_Slash, 191},
    KeyCode{Qt::Key_Question, 191},   KeyCode{Qt::Key_QuoteLeft, 192},
    KeyCode{Qt::Key_AsciiTilde, 192}, KeyCode{Qt::Key_BracketLeft, 219},
    KeyCode{Qt::Key_BraceLeft, 219},  KeyCode{Qt::Key_Backslash, 220},
    KeyCode{Qt::Key_Bar, 220},        KeyCode{Qt::Key_BracketRight, 221},
    KeyCode{Qt::Key_BraceRight, 221}, KeyCode{Qt::Key_Apostrophe, 222},
    KeyCode{Qt::Key_QuoteDbl, 222},
};

template <std::size_t N> int CodeIn(const std::array<KeyCode, N> &table, int qtKey)
{
    for (const auto &[key, code] : table) {
        if (key == qtKey)
            return code;
    }
    return 0;
}

} // namespace

int WindowsKeyCode(int qtKey, Qt::KeyboardModifiers modifiers)
{
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        if (const int code = CodeIn(KeypadCodes, qtKey))
            return code;
    }
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey; // the codes of letters and digits are their upper-case ASCII codes, as in Qt
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    return CodeIn(KeyCodes, qtKey);
}

bool CompletesOnRelease(int windowsKeyCode)
{
    const auto within = [windowsKeyCode](int low, int high) { return windowsKeyCode >= low && windowsKeyCode <= high; };
    return within(48, 57) || within(65, 90) || within(96, 111) || within(186, 192) || within(219, 222);
}
