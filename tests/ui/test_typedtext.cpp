/*
 * Runs ParsePortText and ParseWholeNumber over tables of typed text, each row naming the result it
 * must give. Qt Test calls a slot's _data companion first, then the slot once per row, where
 * QFETCH reads the columns by name. A refusal comes back as an empty optional, and each table
 * marks it with a number that the accepted range leaves out: 0 for ports, -1 for intervals.
 */
#include "typedtext.h"

#include <QtTest>

// What a person types for a number: the console's port and Marbrel's port and polling interval
// are read by one rule.
class TestTypedText : public QObject
{
    Q_OBJECT

private slots:
    void readsPortNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port"); // 0: refused

        QTest::newRow("usual") << "27015" << 27015;
        QTest::newRow("lowest") << "1" << 1;
        QTest::newRow("highest") << "65535" << 65535;
        QTest::newRow("above 16-bit signed") << "32768" << 32768;
        QTest::newRow("blanks around") << " 27015 " << 27015;
        QTest::newRow("leading zeros") << "0027015" << 27015;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("above the highest") << "65536" << 0;
        QTest::newRow("far above") << "99999999999" << 0;
        QTest::newRow("negative") << "-1" << 0;
        QTest::newRow("plus sign") << "+27015" << 0;
        QTest::newRow("fraction") << "27015.5" << 0;
        QTest::newRow("letters after") << "27015x" << 0;
        QTest::newRow("blank inside") << "270 15" << 0;
        QTest::newRow("word") << "port" << 0;
        QTest::newRow("blanks only") << "   " << 0;
        // Arabic-Indic two and seven: QChar::isDigit takes them as digits, but only 0 to 9 may
        // count here.
        QTest::newRow("other digits") << QStringLiteral("\u0662\u0667") << 0;
    }
    void readsPortNumbers()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        const auto parsed = ParsePortText(text);
        QCOMPARE(parsed.has_value(), port != 0);
        if (parsed)
            QCOMPARE(int(*parsed), port);
    }

    void readsPollingIntervals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds"); // -1: refused

        QTest::newRow("none: no polling") << "0" << 0;
        QTest::newRow("usual, blanks around") << " 30 " << 30;
        QTest::newRow("the longest") << "3600" << 3600;
        QTest::newRow("past the longest") << "3601" << -1;
        // Thirteen characters for the value 30: the limit goes by the value, not by the length of
        // the text.
        QTest::newRow("leading zeros past nine digits") << "0000000000030" << 30;
        QTest::newRow("a number past any integer") << "99999999999999999999" << -1;
        QTest::newRow("negative") << "-5" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void readsPollingIntervals()
    {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        const auto parsed = ParseWholeNumber(text, 0, 3600);
        // 0 is a valid interval here, so the sign tells a refusal, unlike in the port table.
        QCOMPARE(parsed.has_value(), seconds >= 0);
        if (parsed)
            QCOMPARE(*parsed, seconds);
    }
};

QTEST_GUILESS_MAIN(TestTypedText)
#include "test_typedtext.moc"
