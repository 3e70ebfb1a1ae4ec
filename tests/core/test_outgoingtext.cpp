/*
 * Checks the functions that turn typed text into bytes for a game server and word the reason when
 * they cannot. EncodingFor settles code page or UTF-8, EncodeForServer and EncodePassword return
 * either the bytes or the first character that cannot go, and CannotSendText makes a sentence of
 * that character. TooLongText words the excess of an overlong request. Each test runs once for
 * each row its _data function lays out. Nothing here contacts a server, and the rows share nothing
 * but two constants.
 */
#include "outgoingtext.h"

#include <QtTest>

// addColumn and QFETCH go through Qt's metatypes, so the two enums are declared to Qt at global
// scope before a table uses them as column types.
Q_DECLARE_METATYPE(ServerEncoding)
Q_DECLARE_METATYPE(ServerKind)

namespace {

// In a QString this one character takes two UTF-16 units, D83D and DE00, which is why it can be
// cut in half below.
const QString Emoji = QStringLiteral("\U0001F600");
const QString LoneHalf(QChar(0xD83D));

} // namespace

class TestOutgoingText : public QObject
{
    Q_OBJECT

private slots:
    void choosesTheServersEncoding_data()
    {
        QTest::addColumn<ServerKind>("kind");
        QTest::addColumn<bool>("sentUtf8");
        QTest::addColumn<ServerEncoding>("encoding");
        // The two inputs give four combinations, all listed here, and this is the one that yields
        // the code page.
        QTest::newRow("GoldSrc, nothing in UTF-8 yet") << ServerKind::GoldSrc << false << ServerEncoding::CodePage;
        QTest::newRow("GoldSrc that has sent UTF-8") << ServerKind::GoldSrc << true << ServerEncoding::Utf8;
        QTest::newRow("Source") << ServerKind::Source << false << ServerEncoding::Utf8;
        QTest::newRow("Source that has sent UTF-8") << ServerKind::Source << true << ServerEncoding::Utf8;
    }
    void choosesTheServersEncoding()
    {
        QFETCH(ServerKind, kind);
        QFETCH(bool, sentUtf8);
        QFETCH(ServerEncoding, encoding);
        QCOMPARE(EncodingFor(kind, sentUtf8), encoding);
    }

    // Each class of character in each encoding: the bytes, or the first character that cannot go.
    void encodesWhatIsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ServerEncoding>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        // Each row fills either bytes or unsendable and leaves the other empty. An empty
        // unsendable therefore means the whole text went.
        QTest::addColumn<QString>("unsendable");
        const auto codePage = ServerEncoding::CodePage;
        const auto utf8 = ServerEncoding::Utf8;
        QTest::newRow("ascii, code page") << "status" << codePage << QByteArray("status") << QString();
        QTest::newRow("ascii, UTF-8") << "status" << utf8 << QByteArray("status") << QString();
        // From 0xA0 up the code page agrees with Latin-1, so U+00E9 is the byte E9. In the
        // expected literal the t ends the hex escape; a letter from a to f in its place would be
        // read as part of the number.
        QTest::newRow("Latin-1 letters, code page, byte for byte")
            << QStringLiteral("say \u00E9t\u00E9 \u00FF") << codePage << QByteArray("say \xE9t\xE9 \xFF") << QString();
        QTest::newRow("Latin-1 letters, UTF-8")
            << QStringLiteral("say \u00E9t\u00E9") << utf8 << QByteArray("say \xC3\xA9t\xC3\xA9") << QString();
        // These three lie outside Latin-1 and need the code page's own table: U+20AC is 80, U+0160
        // is 8A, U+201C is 93. Keeping the low byte of each would give AC, 60 and 1C.
        QTest::newRow("the code page's 0x80-0x9F, code page")
            << QStringLiteral("\u20AC \u0160 \u201C") << codePage << QByteArray("\x80 \x8A \x93") << QString();
        QTest::newRow("a C1 control the code page leaves unassigned goes as its byte")
            << QStringLiteral("\u0081") << codePage << QByteArray("\x81") << QString();
        // In the code page the byte 0x80 is the euro sign, so sending U+0080 as its own value
        // would arrive as another character. The row before passes because 0x81 stands for nothing
        // else.
        QTest::newRow("the C1 control 0x80 is no character of the code page")
            << QStringLiteral("a\u0080") << codePage << QByteArray() << QStringLiteral("\u0080");
        // The quotes go through and are not what is named: in a command a double quote is allowed,
        // unlike in a GoldSrc password.
        QTest::newRow("Cyrillic, code page: its first letter named")
            << QStringLiteral("kick \"\u0412\u043B\u0430\u0434\"") << codePage << QByteArray()
            << QStringLiteral("\u0412");
        QTest::newRow("Cyrillic, UTF-8") << QStringLiteral("kick \"\u0412\u043B\"") << utf8
                                         << QByteArray("kick \"\xD0\x92\xD0\xBB\"") << QString();
        // The first letter could go as E9, yet bytes is expected empty: a text that fails leaves
        // no partial result to be sent by mistake.
        QTest::newRow("code page letters before a CJK one, code page")
            << QStringLiteral("\u00E9\u65E5") << codePage << QByteArray() << QStringLiteral("\u65E5");
        // Unsendable must hold both UTF-16 units. Reporting a single unit would name half a
        // character, which the user is told about in other words.
        QTest::newRow("a character outside the basic plane is named whole")
            << "say " + Emoji << codePage << QByteArray() << Emoji;
        QTest::newRow("outside the basic plane, UTF-8")
            << "say " + Emoji << utf8 << QByteArray("say \xF0\x9F\x98\x80") << QString();
        QTest::newRow("half a character, code page") << "a" + LoneHalf << codePage << QByteArray() << LoneHalf;
        QTest::newRow("half a character, UTF-8") << "a" + LoneHalf + "b" << utf8 << QByteArray() << LoneHalf;
        // Both halves are present but in the wrong order, so counting them is not enough. The
        // first unit, DE00, is the one named.
        QTest::newRow("a low half before its high half is two halves")
            << QString(QChar(0xDE00)) + QChar(0xD83D) << utf8 << QByteArray() << QString(QChar(0xDE00));
    }
    void encodesWhatIsTyped()
    {
        QFETCH(QString, text);
        QFETCH(ServerEncoding, encoding);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, unsendable);
        const OutgoingText encoded = EncodeForServer(text, encoding);
        QCOMPARE(encoded.Bytes, bytes);
        QCOMPARE(encoded.Unsendable, unsendable);
    }

    // The password as the text above, and a double quote, which the GoldSrc command carries
    // between the password's own quotes with nothing escaped; the first character that cannot go
    // is named, whichever the reason.
    void encodesThePassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<ServerKind>("kind");
        QTest::addColumn<ServerEncoding>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("unsendable");
        const auto goldSrc = ServerKind::GoldSrc;
        const auto codePage = ServerEncoding::CodePage;
        const auto utf8 = ServerEncoding::Utf8;
        QTest::newRow("GoldSrc, code page letters")
            << QStringLiteral("p\u00E4ss") << goldSrc << codePage << QByteArray("p\xE4ss") << QString();
        QTest::newRow("GoldSrc, a quote") << "pass\"word" << goldSrc << codePage << QByteArray() << "\"";
        QTest::newRow("GoldSrc in UTF-8, a quote") << "pass\"word" << goldSrc << utf8 << QByteArray() << "\"";
        // This row and the next hold the same two unsendable characters in opposite order.
        // Together they show that the text is judged in one pass, not first for quotes and then
        // for encoding.
        QTest::newRow("GoldSrc, a quote after a letter beyond the code page")
            << QStringLiteral("\u043F\"") << goldSrc << codePage << QByteArray() << QStringLiteral("\u043F");
        QTest::newRow("GoldSrc, a quote before a letter beyond the code page")
            << QStringLiteral("\"\u043F") << goldSrc << codePage << QByteArray() << "\"";
        QTest::newRow("GoldSrc in UTF-8, Cyrillic")
            << QStringLiteral("\u043F\u0430") << goldSrc << utf8 << QByteArray("\xD0\xBF\xD0\xB0") << QString();
        // The quote rule belongs to the GoldSrc command, so the same password that fails above
        // goes to a Source server byte for byte.
        QTest::newRow("Source, a quote goes")
            << "pass\"word" << ServerKind::Source << utf8 << QByteArray("pass\"word") << QString();
        QTest::newRow("Source, half a character")
            << "pw" + LoneHalf << ServerKind::Source << utf8 << QByteArray() << LoneHalf;
    }
    void encodesThePassword()
    {
        QFETCH(QString, password);
        QFETCH(ServerKind, kind);
        QFETCH(ServerEncoding, encoding);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, unsendable);
        const OutgoingText encoded = EncodePassword(password, kind, encoding);
        QCOMPARE(encoded.Bytes, bytes);
        QCOMPARE(encoded.Unsendable, unsendable);
    }

    // The user reads which character it was, and why this server cannot take it.
    void saysWhichCharacterCannotGo_data()
    {
        // Carried as an int, since TypedPart has no metatype declaration in this file, and cast
        // back in the test.
        QTest::addColumn<int>("part"); // TypedPart
        QTest::addColumn<QString>("unsendable");
        QTest::addColumn<ServerKind>("kind");
        QTest::addColumn<ServerEncoding>("encoding");
        QTest::addColumn<QString>("words");
        const int command = int(TypedPart::Command);
        const int password = int(TypedPart::Password);
        QTest::newRow("a letter, code page")
            << command << QStringLiteral("\u0412") << ServerKind::GoldSrc << ServerEncoding::CodePage
            << QStringLiteral("the command holds the character \"\u0412\" (U+0412), which srv:27015 cannot receive: a "
                              "GoldSrc server reads what it is sent in the Windows-1252 code page until it has sent "
                              "text in UTF-8 itself.");
        // The code must be worked out from both halves: 0x10000 + (0xD83D - 0xD800) * 0x400 +
        // (0xDE00 - 0xDC00) = 0x1F600.
        QTest::newRow("outside the basic plane, in the password")
            << password << Emoji << ServerKind::GoldSrc << ServerEncoding::CodePage
            << "the password holds the character \"" + Emoji +
                   "\" (U+1F600), which srv:27015 cannot receive: a GoldSrc server reads what it is sent in the "
                   "Windows-1252 code page until it has sent text in UTF-8 itself.";
        QTest::newRow("a control character by its code alone")
            << command << QStringLiteral("\u0080") << ServerKind::GoldSrc << ServerEncoding::CodePage
            << QStringLiteral("the command holds the character U+0080, which srv:27015 cannot receive: a GoldSrc "
                              "server reads what it is sent in the Windows-1252 code page until it has sent text in "
                              "UTF-8 itself.");
        // The reason here is the quoting, not the encoding, so the sentence says nothing of the
        // code page although the row passes it.
        QTest::newRow("a quote in the password")
            << password << "\"" << ServerKind::GoldSrc << ServerEncoding::CodePage
            << QStringLiteral("the password holds a double quote (\"), which a GoldSrc server cannot receive: the "
                              "password goes between double quotes, and nothing in it is escaped.");
        QTest::newRow("half a character") << password << LoneHalf << ServerKind::Source << ServerEncoding::Utf8
                                          << QStringLiteral("the password holds U+D83D, half of a character without "
                                                            "its other half, which no server can receive.");
    }
    void saysWhichCharacterCannotGo()
    {
        QFETCH(int, part);
        QFETCH(QString, unsendable);
        QFETCH(ServerKind, kind);
        QFETCH(ServerEncoding, encoding);
        QFETCH(QString, words);
        // The inner braces build an OutgoingText with empty Bytes, the shape a failed encoding
        // has.
        QCOMPARE(CannotSendText(TypedPart(part), {{}, unsendable}, kind, encoding, QStringLiteral("srv:27015")), words);
    }

    void saysByHowMuchARequestIsTooLong_data()
    {
        // The size of the whole request, with the challenge and the password, not of the command
        // alone.
        QTest::addColumn<int>("requestBytes");
        QTest::addColumn<QString>("words");
        // The smallest excess, 512 - 511 = 1, which also pins the singular "byte". The next row
        // has 600 - 511 = 89 and the plural.
        QTest::newRow("512: one byte too many")
            << 512
            << QStringLiteral("the command is too long for this server by 1 byte. A GoldSrc server drops, unanswered, "
                              "a request of more than 511 bytes; this one, with the challenge and the password, would "
                              "be 512.");
        QTest::newRow("600") << 600
                             << QStringLiteral("the command is too long for this server by 89 bytes. A GoldSrc server "
                                               "drops, unanswered, a request of more than 511 bytes; this one, with "
                                               "the challenge and the password, would be 600.");
    }
    void saysByHowMuchARequestIsTooLong()
    {
        QFETCH(int, requestBytes);
        QFETCH(QString, words);
        QCOMPARE(TooLongText(requestBytes), words);
    }
};

// Runs under a QCoreApplication, so no display is needed. The moc include after it is required
// because a class with Q_OBJECT is defined in this .cpp.
QTEST_GUILESS_MAIN(TestOutgoingText)
#include "test_outgoingtext.moc"
