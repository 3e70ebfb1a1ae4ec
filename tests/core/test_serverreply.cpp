#include "fixtures.h"
#include "remotesession.h"
#include "serverreply.h"

#include <QtTest>

namespace {
const QByteArray Prefix(4, '\xFF');
const QByteArray PrintHeader = Prefix + "print\n";
} // namespace

class TestServerReply : public QObject
{
    Q_OBJECT

private slots:
    void readsEachKindOfDatagram_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("text");
        const int output = int(DatagramKind::Output);

        QTest::newRow("print reply") << Fixture("echo-hello.bin") << output << QByteArray("hello\n");
        QTest::newRow("ReHLDS echo keeps its trailing space")
            << Fixture("real-engines/rehlds-echo-hello-1.bin") << output << QByteArray("hello \n");
        QTest::newRow("challenge reply") << Fixture("challenge-reply.bin") << int(DatagramKind::ChallengeReply)
                                         << QByteArray("challenge rcon 2876193554\n");
        QTest::newRow("reject") << Fixture("real-engines/rehlds-badchallenge-1.bin") << int(DatagramKind::Reject)
                                << QByteArray("No challenge for your address.\n");
        QTest::newRow("the empty answer")
            << Fixture("empty-result.bin") << int(DatagramKind::EmptyAnswer) << QByteArray("Command?\n");
        QTest::newRow("any seven bytes") << QByteArray("abcdefg") << int(DatagramKind::EmptyAnswer)
                                         << QByteArray("Command?\n");
        QTest::newRow("six bytes untouched") << QByteArray("abcdef") << output << QByteArray("abcdef");
        QTest::newRow("eight bytes untouched") << QByteArray("abcdefgh") << output << QByteArray("abcdefgh");
        QTest::newRow("print header") << PrintHeader + "abc\n" << output << QByteArray("abc\n");
        QTest::newRow("print header in the middle") << "x" + PrintHeader + "y" << output << QByteArray("xy");
        QTest::newRow("print headers inside and at the end of a print reply")
            << PrintHeader + "a\n" + PrintHeader + "b\n" + PrintHeader << output << QByteArray("a\nb\n");
        QTest::newRow("print header inside an l reply")
            << Prefix + "la" + PrintHeader + "b" << output << QByteArray("ab");
        QTest::newRow("an FF byte that heads nothing stays")
            << PrintHeader + "a\xFF" + "b" + Prefix << output << QByteArray("a\xFF") + "b" + Prefix;
        QTest::newRow("a header cut by a NUL is text")
            << Prefix + "l" + QByteArray("\xFF\xFF\0\xFF\xFFprint\nx", 13) << output << PrintHeader + "x";
        QTest::newRow("NULs inside and at the end go")
            << Prefix + "l" + QByteArray("a\0b\0\0", 5) << output << QByteArray("ab");
        QTest::newRow("a colour code cut by a NUL goes") << PrintHeader + QByteArray("^\0"
                                                                                     "1red^\0\0",
                                                                                     9)
                                                         << output << QByteArray("red^");
        QTest::newRow("print without line feed is text") << Prefix + "printabc" << output << QByteArray("printabc");
        QTest::newRow("a server's own CR LF stays") << Prefix + "la\r\nb\r\n" << output << QByteArray("a\r\nb\r\n");
        QTest::newRow("a prefix inside the text stays for the banner")
            << Prefix + "la" + Prefix + "lb" << output << QByteArray("a") + Prefix + "lb";
        QTest::newRow("Xash3D: colour codes go") << Fixture("real-engines/xash-unknown-cmd-1.bin") << output
                                                 << QByteArray("Warning: Unknown command \"nosuchcommand123\"\n");
        QTest::newRow("Xash3D: the end datagram")
            << Fixture("real-engines/xash-unknown-cmd-2.bin") << int(DatagramKind::EndOfOutput) << QByteArray();
        QTest::newRow("Xash3D: an empty line is text")
            << Fixture("real-engines/status-4bots-7.bin") << output << QByteArray("\n");
        QTest::newRow("colour codes of other servers stay")
            << Prefix + "l^1red^7\n" + QByteArray(2, '\0') << output << QByteArray("^1red^7\n");
        QTest::newRow("empty datagram") << QByteArray() << output << QByteArray();
    }
    void readsEachKindOfDatagram()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(int, kind);
        QFETCH(QByteArray, text);
        const ServerDatagram read = ReadServerDatagram(datagram);
        QCOMPARE(int(read.Kind), kind);
        QCOMPARE(read.Text, text);
    }

    void removesColourCodes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("every digit") << QByteArray("^0a^1b^2c^3d^4e^5f^6g^7h^8i^9j") << QByteArray("abcdefghij");
        QTest::newRow("a caret before a letter stays") << QByteArray("2^x") << QByteArray("2^x");
        QTest::newRow("a caret at the end stays") << QByteArray("up^") << QByteArray("up^");
        QTest::newRow("two carets: the second takes the digit") << QByteArray("^^1a") << QByteArray("^a");
    }
    void removesColourCodes()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, shown);
        QCOMPARE(WithoutColourCodes(text), shown);
    }

    // A refusal is told from a list and from other output, so that it never passes for an empty
    // server; one that says the challenge is stale asks for a new challenge, and its "Bad
    // rcon_password." is no refusal of the password; a wrong password and a ban are told apart.
    void tellsARefusal_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("rejected");
        QTest::addColumn<QByteArray>("words"); // empty: no refusal
        QTest::addColumn<QString>("what");     // password, ban, stale or other

        QTest::newRow("wrong password") << QByteArray("Bad rcon_password.\n") << false
                                        << QByteArray("Bad rcon_password.") << "password";
        QTest::newRow("wrong password, as a reject")
            << QByteArray("Bad rcon_password.\n") << true << QByteArray("Bad rcon_password.") << "password";
        QTest::newRow("no password set") << QByteArray("Bad rcon_password.\nNo password set for this server.\n")
                                         << false << QByteArray("Bad rcon_password. No password set for this server.")
                                         << "password";
        QTest::newRow("banned") << QByteArray("You have been banned from this server.\n") << false
                                << QByteArray("You have been banned from this server.") << "ban";
        QTest::newRow("wrong challenge: a reject, then the password line")
            << QByteArray("Bad challenge.\nBad rcon_password.\n") << true
            << QByteArray("Bad challenge. Bad rcon_password.") << "stale";
        QTest::newRow("no challenge for the address, after a restart")
            << QByteArray("No challenge for your address.\n") << true << QByteArray("No challenge for your address.")
            << "stale";
        QTest::newRow("any reject") << QByteArray("Go away.\n") << true << QByteArray("Go away.") << "other";
        QTest::newRow("a list") << QByteArray("userid : uniqueid : name\n     2 : 1 : Bad challenge\n1 users\n")
                                << false << QByteArray() << QString();
        QTest::newRow("an unknown command")
            << QByteArray("Unknown command: users\n") << false << QByteArray() << QString();
        QTest::newRow("a long refusal is cut")
            << QByteArray("Bad rcon_password. ") + QByteArray(500, 'x') << false
            << (QByteArray("Bad rcon_password. ") + QByteArray(500, 'x')).left(200) << "password";
    }
    void tellsARefusal()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, rejected);
        QFETCH(QByteArray, words);
        QFETCH(QString, what);
        const std::optional<Refusal> refusal = ReadRefusal(text, rejected);
        QCOMPARE(refusal.has_value(), !words.isEmpty());
        if (!refusal)
            return;
        QCOMPARE(refusal->Words, words);
        QCOMPARE(refusal->StaleChallenge, what == "stale");
        QCOMPARE(refusal->WrongPassword, what == "password");
        QCOMPARE(refusal->Banned, what == "ban");
    }

    // How many tries are left before a ban, where the server's rule is known.
    void countsTheTriesLeft_data()
    {
        QTest::addColumn<int>("lately");
        QTest::addColumn<int>("banAfter");
        QTest::addColumn<QString>("said");
        QTest::newRow("the first of five") << 1 << 5
                                           << "1 refusal from this server within 30 seconds: with ReHLDS's defaults "
                                              "(a ban for good after 5), 4 more wrong passwords would ban this "
                                              "computer's address.";
        QTest::newRow("the fourth of five") << 4 << 5
                                            << "4 refusals from this server within 30 seconds: with ReHLDS's defaults "
                                               "(a ban for good after 5), 1 more wrong password would ban this "
                                               "computer's address.";
        QTest::newRow("the fifth") << 5 << 5
                                   << "5 refusals from this server within 30 seconds: a server with ReHLDS's defaults "
                                      "bans an address for good after 5.";
        QTest::newRow("not known") << 2 << 0
                                   << "2 refusals from this server within 30 seconds; servers ban an address after a "
                                      "few wrong passwords.";
    }
    void countsTheTriesLeft()
    {
        QFETCH(int, lately);
        QFETCH(int, banAfter);
        QFETCH(QString, said);
        ServerRefusal refusal;
        refusal.What = ServerRefusal::Kind::Password;
        refusal.Lately = lately;
        refusal.BanAfter = banAfter;
        QCOMPARE(RefusalCountText(refusal), said);
    }

    void knowsTheUserCountLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("count");
        QTest::newRow("one") << QByteArray("1 users") << true;
        QTest::newRow("with spaces and CR") << QByteArray(" 28 users\r") << true;
        QTest::newRow("a name") << QByteArray("     2 : BOT : 3 users") << false;
        QTest::newRow("no number") << QByteArray(" users") << false;
        QTest::newRow("other word") << QByteArray("3 total convars") << false;
    }
    void knowsTheUserCountLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, count);
        QCOMPARE(IsUserCountLine(line), count);
    }
};

QTEST_APPLESS_MAIN(TestServerReply)
#include "test_serverreply.moc"
