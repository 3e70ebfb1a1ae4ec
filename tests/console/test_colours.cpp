/*
 * Checks the conversions between stored text, colour values, QColor and palette roles. A value is
 * a signed 32-bit number: from zero up it is a plain colour with red in the lowest byte, while a
 * system colour is negative and gets its colour from a palette role. Each data function supplies
 * the rows for the test of the same name, and the two tests without one check fixed values. The
 * tests share no state.
 */
#include "colours.h"

#include <QtTest>

// QtTest keeps the columns by meta type, so the optional role needs one to be stored and fetched.
Q_DECLARE_METATYPE(std::optional<QPalette::ColorRole>)

class TestColours : public QObject
{
    Q_OBJECT

private slots:
    void readsStoredColourText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");

        QTest::newRow("pure blue") << "16711680" << true << 16711680;
        // This is -2147483648 + 15: the sign bit with 15 in the low bits.
        QTest::newRow("button face") << "-2147483633" << true << -2147483633;
        QTest::newRow("zero") << "0" << true << 0;
        QTest::newRow("plus sign") << "+255" << true << 255;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        // Written as a 64-bit literal because 2147483648, before the minus is applied, does not
        // fit an int.
        QTest::newRow("smallest") << "-2147483648" << true << int(-2147483648LL);
        QTest::newRow("leading zeros") << "000255" << true << 255;
        // One step past either end must be refused, not wrapped: cut to 32 bits, 2147483648 would
        // turn into -2147483648, a valid value.
        QTest::newRow("past the largest") << "2147483648" << false << 0;
        QTest::newRow("past the smallest") << "-2147483649" << false << 0;
        QTest::newRow("beyond 64 bits") << "99999999999999999999999" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("word") << "red" << false << 0;
        QTest::newRow("fraction") << "1.5" << false << 0;
        QTest::newRow("hexadecimal") << "0xFF" << false << 0;
        QTest::newRow("blank inside") << "12 34" << false << 0;
        QTest::newRow("trailing letters") << "12abc" << false << 0;
        QTest::newRow("sign alone") << "-" << false << 0;
        QTest::newRow("two signs") << "--5" << false << 0;
    }
    void readsStoredColourText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        const auto parsed = ParseColourValue(text);
        QCOMPARE(parsed.has_value(), valid);
        // A refused text has no value to look at, and the 0 in its row is only a filler.
        if (!valid)
            return;
        QCOMPARE(*parsed, value);
        // The round trip keeps the value, not the spelling: "000255" and "+255" both come back as
        // "255".
        QCOMPARE(ParseColourValue(ColourValueText(*parsed)), parsed);
    }

    void writesSignedDecimalText()
    {
        QCOMPARE(ColourValueText(SystemButtonFace), QStringLiteral("-2147483633"));
        QCOMPARE(ColourValueText(16711680), QStringLiteral("16711680"));
    }

    void convertsPlainColours_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QColor>("colour");

        // Red is the low byte, green counts 256 times and blue 65536 times: 255 * 256 = 65280 and
        // 255 * 65536 = 16711680. The mixed row shows the order: 0x123456 has blue 0x12, green
        // 0x34 and red 0x56.
        QTest::newRow("red") << 255 << QColor(255, 0, 0);
        QTest::newRow("green") << 65280 << QColor(0, 255, 0);
        QTest::newRow("blue") << 16711680 << QColor(0, 0, 255);
        QTest::newRow("dark red") << 128 << QColor(128, 0, 0);
        QTest::newRow("dark green") << 16384 << QColor(0, 64, 0);
        QTest::newRow("dark blue") << 4194304 << QColor(0, 0, 64);
        QTest::newRow("light grey") << 0x00E0E0E0 << QColor(224, 224, 224);
        QTest::newRow("mixed") << 0x00123456 << QColor(0x56, 0x34, 0x12);
    }
    void convertsPlainColours()
    {
        QFETCH(int, value);
        QFETCH(QColor, colour);
        QCOMPARE(ColourFromValue(value, QPalette()), std::optional<QColor>(colour));
        QCOMPARE(ColourValueFromColour(colour), value);
    }

    void mapsSystemColoursToPaletteRoles_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<std::optional<QPalette::ColorRole>>("role");

        const auto some = [](QPalette::ColorRole role) { return std::optional<QPalette::ColorRole>(role); };
        QTest::newRow("button face") << SystemButtonFace << some(QPalette::Button);
        QTest::newRow("window text") << SystemWindowText << some(QPalette::WindowText);
        // The window background goes to Base, the ground of text fields and lists;
        // QPalette::Window belongs to the menu bar row below.
        QTest::newRow("window") << SystemWindowBackground << some(QPalette::Base);
        QTest::newRow("button text") << SystemButtonText << some(QPalette::ButtonText);
        QTest::newRow("highlight") << SystemColour(13) << some(QPalette::Highlight);
        QTest::newRow("highlighted text") << SystemColour(14) << some(QPalette::HighlightedText);
        QTest::newRow("tooltip background") << SystemColour(24) << some(QPalette::ToolTipBase);
        QTest::newRow("menu bar") << SystemColour(30) << some(QPalette::Window);
        QTest::newRow("index 25 names none") << SystemColour(25) << std::optional<QPalette::ColorRole>();
        QTest::newRow("past the last index") << SystemColour(31) << std::optional<QPalette::ColorRole>();
        // The low byte of 0x10F is 0x0F, the same as for the button face. Higher bits must make
        // the value unknown and not be masked away.
        QTest::newRow("bits beyond the index") << SystemColour(0x10F) << std::optional<QPalette::ColorRole>();
        QTest::newRow("plain colour") << 255 << std::optional<QPalette::ColorRole>();
    }
    void mapsSystemColoursToPaletteRoles()
    {
        QFETCH(int, value);
        QFETCH(std::optional<QPalette::ColorRole>, role);
        QCOMPARE(SystemColourRole(value), role);

        // Gives each role a colour of its own, for example (3, 103, 200) for role 3, so a colour
        // taken from the wrong role cannot match by chance.
        QPalette system;
        for (int r = 0; r < QPalette::NColorRoles; ++r)
            system.setColor(QPalette::ColorRole(r), QColor(r, 100 + r, 200));
        const auto colour = ColourFromValue(value, system);
        // The plain value is tested first because it has no role either, and would otherwise be
        // expected to give no colour. A system value without a role must give none, rather than a
        // default.
        if (value >= 0)
            QVERIFY(colour);
        else if (role)
            QCOMPARE(*colour, system.color(*role));
        else
            QVERIFY(!colour);
    }

    void namesTheSevenColoursExactly()
    {
        QStringList names;
        for (const NamedColour &colour : ColourTable)
            names.append(QLatin1String(colour.Name));
        // Compares the order of the table as well as its names.
        QCOMPARE(names, (QStringList{"Red", "Black", "Green", "Blue", "Dark Red", "Dark Green", "Dark Blue"}));
        QCOMPARE(FindNamedColour("Dark Green"), std::optional<ColourValue>(16384));
        QCOMPARE(FindNamedColour("Dark Blue"), std::optional<ColourValue>(4194304));
        // The lookup is exact: another case, a missing space or a trailing one finds nothing.
        QCOMPARE(FindNamedColour("red"), std::nullopt);
        QCOMPARE(FindNamedColour("DarkGreen"), std::nullopt);
        QCOMPARE(FindNamedColour("Red "), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestColours)
#include "test_colours.moc"
