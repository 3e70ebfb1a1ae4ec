/*
 * Checks a table of Qt keys against the Windows virtual-key codes they must give, and whether each
 * code counts as completing on release. Every row passes through one test, which first converts
 * the key with its keypad flag and then hands the code to the second function. The conversion is
 * tried with and without Shift and Ctrl, since neither may change the result.
 */
#include "keycodes.h"

#include <QtTest>

class TestKeyCodes : public QObject
{
    Q_OBJECT

private slots:
    void mapsQtKeysToWindowsCodes_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("completes");

        // Fixes the column types in one place. The order of the values must match the addColumn()
        // calls above, because QTest fills the columns in turn.
        const auto row = [](const char *name, int key, bool keypad, int code, bool completes) {
            QTest::newRow(name) << key << keypad << code << completes;
        };
        row("A", Qt::Key_A, false, 65, true);
        row("Z", Qt::Key_Z, false, 90, true);
        row("0", Qt::Key_0, false, 48, true);
        row("9", Qt::Key_9, false, 57, true);
        // Qt reports the shifted character as the key, while Windows numbers the physical key.
        // Each of these signs therefore has to come back to its digit as on a US keyboard: ! gives
        // the code of 1, which is 49.
        row("! is shift 1", Qt::Key_Exclam, false, 49, true);
        row("@ is shift 2", Qt::Key_At, false, 50, true);
        row("# is shift 3", Qt::Key_NumberSign, false, 51, true);
        row("^ is shift 6", Qt::Key_AsciiCircum, false, 54, true);
        row("( is shift 9", Qt::Key_ParenLeft, false, 57, true);
        row(") is shift 0", Qt::Key_ParenRight, false, 48, true);
        // The keypad flag alone tells these apart from the main keys: 0 is 48 without it and 96
        // with it. Digits run on from there, so 9 is 96 + 9 = 105.
        row("keypad 0", Qt::Key_0, true, 96, true);
        row("keypad 9", Qt::Key_9, true, 105, true);
        row("keypad *", Qt::Key_Asterisk, true, 106, true);
        row("keypad +", Qt::Key_Plus, true, 107, true);
        row("keypad -", Qt::Key_Minus, true, 109, true);
        row("keypad .", Qt::Key_Period, true, 110, true);
        row("keypad /", Qt::Key_Slash, true, 111, true);
        // Both characters on a punctuation key must share one code, as with ; and : on 186.
        row(";", Qt::Key_Semicolon, false, 186, true);
        row(":", Qt::Key_Colon, false, 186, true);
        row("=", Qt::Key_Equal, false, 187, true);
        row("+", Qt::Key_Plus, false, 187, true);
        row(",", Qt::Key_Comma, false, 188, true);
        row("-", Qt::Key_Minus, false, 189, true);
        row("_", Qt::Key_Underscore, false, 189, true);
        row(".", Qt::Key_Period, false, 190, true);
        row("/", Qt::Key_Slash, false, 191, true);
        row("?", Qt::Key_Question, false, 191, true);
        row("`", Qt::Key_QuoteLeft, false, 192, true);
        row("~", Qt::Key_AsciiTilde, false, 192, true);
        row("[", Qt::Key_BracketLeft, false, 219, true);
        row("{", Qt::Key_BraceLeft, false, 219, true);
        row("backslash", Qt::Key_Backslash, false, 220, true);
        row("|", Qt::Key_Bar, false, 220, true);
        row("]", Qt::Key_BracketRight, false, 221, true);
        row("}", Qt::Key_BraceRight, false, 221, true);
        row("'", Qt::Key_Apostrophe, false, 222, true);
        row("double quote", Qt::Key_QuoteDbl, false, 222, true);
        // From here on no row completes on release: editing, modifier, navigation and function
        // keys, Space among them.
        row("Backspace", Qt::Key_Backspace, false, 8, false);
        row("Tab", Qt::Key_Tab, false, 9, false);
        row("Shift+Tab", Qt::Key_Backtab, false, 9, false);
        row("Enter", Qt::Key_Return, false, 13, false);
        row("keypad Enter", Qt::Key_Enter, true, 13, false);
        row("Shift", Qt::Key_Shift, false, 16, false);
        row("Ctrl", Qt::Key_Control, false, 17, false);
        row("Alt", Qt::Key_Alt, false, 18, false);
        row("Escape", Qt::Key_Escape, false, 27, false);
        row("Space", Qt::Key_Space, false, 32, false);
        row("Page Up", Qt::Key_PageUp, false, 33, false);
        row("Page Down", Qt::Key_PageDown, false, 34, false);
        row("End", Qt::Key_End, false, 35, false);
        row("Home", Qt::Key_Home, false, 36, false);
        row("Left", Qt::Key_Left, false, 37, false);
        row("Up", Qt::Key_Up, false, 38, false);
        row("Right", Qt::Key_Right, false, 39, false);
        row("Down", Qt::Key_Down, false, 40, false);
        row("Insert", Qt::Key_Insert, false, 45, false);
        row("Delete", Qt::Key_Delete, false, 46, false);
        // Without Num Lock the keypad sends navigation keys, and these keep their ordinary codes
        // in spite of the keypad flag.
        row("keypad Home without Num Lock", Qt::Key_Home, true, 36, false);
        row("keypad Delete without Num Lock", Qt::Key_Delete, true, 46, false);
        row("F1", Qt::Key_F1, false, 112, false);
        // Function keys are numbered in sequence from F1 at 112, so F24 is 112 + 23 = 135.
        row("F24", Qt::Key_F24, false, 135, false);
        // Zero stands for a key without a code, and it must not complete anything either.
        row("a key with no code", Qt::Key_Adiaeresis, false, 0, false);
    }
    void mapsQtKeysToWindowsCodes()
    {
        QFETCH(int, key);
        QFETCH(bool, keypad);
        QFETCH(int, code);
        QFETCH(bool, completes);
        const Qt::KeyboardModifiers modifiers = keypad ? Qt::KeypadModifier : Qt::NoModifier;
        QCOMPARE(WindowsKeyCode(key, modifiers), code);
        // The extra modifiers are added to the keypad flag, not put in its place, so keypad rows
        // stay keypad rows.
        QCOMPARE(WindowsKeyCode(key, modifiers | Qt::ShiftModifier | Qt::ControlModifier), code);
        QCOMPARE(CompletesOnRelease(code), completes);
    }
};

// The functions under test need no window, so the test runs without a GUI application and needs no
// display.
QTEST_GUILESS_MAIN(TestKeyCodes)
#include "test_keycodes.moc"
