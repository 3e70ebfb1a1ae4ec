#include "consoletext.h"
#include "serverreply.h"

#include <QtTest>

namespace {
const QByteArray Prefix(4, '\xFF');
}

class TestConsoleText : public QObject
{
    Q_OBJECT

private slots:
    void turnsReplyTextIntoLogText_data()
    {
        QTest::addColumn<QByteArray>("cleaned");
        QTest::addColumn<QString>("shown");

        QTest::newRow("CR LF of the cleaning") << QByteArray("a\r\nb\r\n") << "a\nb\n";
        QTest::newRow("a reply's own CR LF") << QByteArray("a\r\r\nb") << "a\nb";
        QTest::newRow("longer run of CRs before an LF") << QByteArray("a\r\r\r\nb") << "a\nb";
        QTest::newRow("lone CR") << QByteArray("50%\r100%") << "50%\n100%";
        QTest::newRow("CR at the very end") << QByteArray("a\r") << "a\n";
        QTest::newRow("lone LF") << QByteArray("a\nb") << "a\nb";
        QTest::newRow("empty line kept") << QByteArray("a\r\n\r\nb") << "a\n\nb";
        QTest::newRow("NULs dropped") << QByteArray("hello\r\n\0\0", 9) << "hello\n";
        QTest::newRow("NUL between CR and LF") << QByteArray("a\r\0\nb", 5) << "a\n\nb";
        QTest::newRow("prefix and print type become the banner") << Prefix + "lhello\r\n"
                                                                 << "Kestrow 0.0.1\nhello\n";
        QTest::newRow("prefix and reject type become the banner") << Prefix + "9Bad challenge.\r\n"
                                                                  << "Kestrow 0.0.1\nBad challenge.\n";
        QTest::newRow("other text behind a prefix stays") << Prefix + "challenge rcon 1\r\n"
                                                          << "Kestrow 0.0.1\nchallenge rcon 1\n";
        QTest::newRow("only one type byte goes") << Prefix + "llama"
                                                 << "Kestrow 0.0.1\nlama";
        QTest::newRow("two prefixes, two banners, each on a line of its own") << Prefix + "la" + Prefix + "lb"
                                                                              << "Kestrow 0.0.1\na\nKestrow 0.0.1\nb";
        QTest::newRow("eight 0xFF bytes are two prefixes") << QByteArray(8, '\xFF') << "Kestrow 0.0.1\nKestrow 0.0.1\n";
        QTest::newRow("three 0xFF bytes stay characters")
            << QByteArray(3, '\xFF') + "x" << QStringLiteral("\u00FF\u00FF\u00FFx");
        QTest::newRow("NUL does not join a prefix")
            << QByteArray("\xFF\xFF\0\xFF\xFF", 5) << QStringLiteral("\u00FF\u00FF\u00FF\u00FF");
        QTest::newRow("markup is plain text") << QByteArray("<b>bold</b> &amp;") << "<b>bold</b> &amp;";
        QTest::newRow("bytes of the code page")
            << QByteArray("\xE9t\xE9 \x80") << QStringLiteral("\u00E9t\u00E9 \u20AC");
        QTest::newRow("tab stays") << QByteArray("a\tb") << "a\tb";
        QTest::newRow("a UTF-8 name") << QByteArray("    13 : STEAM_ID_LAN : \xC3\x9Cmlaut \xC3\x84rger\n")
                                      << QStringLiteral(u"    13 : STEAM_ID_LAN : \u00DCmlaut \u00C4rger\n");
        QTest::newRow("a UTF-8 line beside a code-page line")
            << QByteArray("Jos\xE9\n\xD0\x96\xD0\xB5\xD0\xBD\xD1\x8F\n")
            << QStringLiteral(u"Jos\u00E9\n\u0416\u0435\u043D\u044F\n");
        QTest::newRow("a character outside the basic plane")
            << QByteArray("\xF0\x9F\x98\x80!") << QStringLiteral(u"\U0001F600!");
        QTest::newRow("a UTF-8 lead byte alone keeps the code page")
            << QByteArray("caf\xC3") << QStringLiteral(u"caf\u00C3");
    }
    void turnsReplyTextIntoLogText()
    {
        QFETCH(QByteArray, cleaned);
        QFETCH(QString, shown);
        QCOMPARE(ReplyLogText(cleaned), shown);
    }

    void showsTheEmptyAnswerAsOneLine()
    {
        QCOMPARE(ReplyLogText(ReadServerDatagram(Prefix + QByteArray("l\0\0", 3)).Text), QStringLiteral("Command?\n"));
    }
};

QTEST_GUILESS_MAIN(TestConsoleText)
#include "test_consoletext.moc"
