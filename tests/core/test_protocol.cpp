#include "endpoint.h"
#include "fixtures.h"
#include "protocol.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

namespace {
QByteArray Bytes(const char *text)
{
    return QByteArray(text);
}
const QByteArray Prefix = QByteArray(4, '\xFF');
} // namespace

class TestProtocol : public QObject
{
    Q_OBJECT

private slots:
    void parsesChallengeReplies_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QByteArray>("challenge");

        QTest::newRow("real reply") << Fixture(QStringLiteral("challenge-reply.bin")) << Bytes("2876193554");
        QTest::newRow("third element of ten bytes") << Prefix + "challenge rcon 12345678xy" << Bytes("12345678");
        QTest::newRow("third element of two bytes") << Prefix + "challenge rcon \n" + '\0' << QByteArray("");
        QTest::newRow("later elements ignored") << Prefix + "challenge rcon 42xy more\n" << Bytes("42");
        QTest::newRow("element 1 is not examined") << Prefix + "challenge xyz 77ab" << Bytes("77");
        QTest::newRow("upper-case Challenge") << Prefix + "Challenge rcon 99\n" + '\0' << Bytes("old");
        QTest::newRow("shorter than 13 bytes") << Prefix + "challeng" << Bytes("old");
        QTest::newRow("no prefix") << Bytes("challenge rcon 12345\n") << Bytes("old");
        QTest::newRow("two elements") << Prefix + "challenge rcon" << Bytes("old");
        QTest::newRow("empty third element") << Prefix + "challenge rcon  9\n" + '\0' << Bytes("old");
        QTest::newRow("third element of one byte") << Prefix + "challenge rcon 5" << Bytes("old");
    }
    void parsesChallengeReplies()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QByteArray, challenge);
        RconSession session;
        session.ChallengeNumber = "old";
        ParseChallengeReply(session, datagram);
        QCOMPARE(session.ChallengeNumber, challenge);
        QVERIFY(!session.ChallengeNumber.isNull());
        QVERIFY(!session.ChallengeSent);
    }

    void buildsCommandPackets_data()
    {
        QTest::addColumn<QByteArray>("challenge");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("packet");

        QTest::newRow("status") << Bytes("2876193554") << Bytes("secret") << Bytes("status")
                                << Prefix + "rcon 2876193554 \"secret\" status";
        QTest::newRow("empty command ends with a space")
            << Bytes("1") << Bytes("pw") << QByteArray() << Prefix + "rcon 1 \"pw\" ";
        QTest::newRow("empty challenge gives two spaces")
            << QByteArray() << Bytes("pw") << Bytes("users") << Prefix + "rcon  \"pw\" users";
        QTest::newRow("quote in password unchanged")
            << Bytes("7") << Bytes("a\"b") << Bytes("echo hi") << Prefix + "rcon 7 \"a\"b\" echo hi";
        QTest::newRow("code page bytes") << Bytes("7") << Bytes("\xFF\xAE") << Bytes("say \xE4")
                                         << Prefix + "rcon 7 \"\xFF\xAE\" say \xE4";
    }
    void buildsCommandPackets()
    {
        QFETCH(QByteArray, challenge);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, packet);
        const QByteArray built = BuildCommandPacket(challenge, password, command);
        QCOMPARE(built, packet);
        QCOMPARE(built.size(), 13 + challenge.size() + password.size() + command.size());
    }

    void cleansReplies_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QByteArray>("cleaned");

        const QByteArray printHeader = Prefix + "print\n";
        // "Command?" CR LF replaces the seven bytes before the line feeds are converted, so its
        // own LF becomes CR LF too, as every other one does.
        QTest::newRow("empty result is seven bytes")
            << Fixture(QStringLiteral("empty-result.bin")) << Bytes("Command?\r\r\n");
        QTest::newRow("any seven bytes") << Bytes("abcdefg") << Bytes("Command?\r\r\n");
        QTest::newRow("six bytes untouched") << Bytes("abcdef") << Bytes("abcdef");
        QTest::newRow("eight bytes untouched") << Bytes("abcdefgh") << Bytes("abcdefgh");
        QTest::newRow("print header removed") << printHeader + "abc\n" << Bytes("abc\r\n");
        QTest::newRow("print header in the middle") << "x" + printHeader + "y" << Bytes("xy");
        QTest::newRow("print without line feed stays") << Prefix + "printabc" << Prefix + "printabc";
        QTest::newRow("header split across a removal stays")
            << Prefix.first(2) + printHeader + Prefix.sliced(2) + "print\n"
            << Prefix + "print\r\n";
        QTest::newRow("CR LF becomes CR CR LF") << Bytes("a\r\nb") << Bytes("a\r\r\nb");
        QTest::newRow("echo reply keeps its l and NULs")
            << Fixture(QStringLiteral("echo-hello.bin")) << Prefix + "lhello\r\n" + QByteArray(2, '\0');
        QTest::newRow("challenge reply passes through")
            << Fixture(QStringLiteral("challenge-reply.bin")) << Prefix + "challenge rcon 2876193554\r\n" + '\0';
        QTest::newRow("seven-byte datagram of print header bytes") << Prefix + "pri" << Bytes("Command?\r\r\n");
        QTest::newRow("empty datagram") << QByteArray() << QByteArray();
    }
    void cleansReplies()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QByteArray, cleaned);
        RconSession session;
        QCOMPARE(CleanReplyText(session, datagram), cleaned);
    }

    void cleaningParsesTheChallengeFirst()
    {
        RconSession session;
        session.ChallengeSent = true;
        CleanReplyText(session, Fixture(QStringLiteral("challenge-reply.bin")));
        QCOMPARE(session.ChallengeNumber, Bytes("2876193554"));
        CleanReplyText(session, Fixture(QStringLiteral("bad-password.bin")));
        QCOMPARE(session.ChallengeNumber, Bytes("2876193554"));
        QVERIFY(session.ChallengeSent);
    }

    void requestChallengeSendsAndLetsWaitingEventsRun()
    {
        QUdpSocket server;
        QVERIFY(server.bind(QHostAddress::LocalHost, 0));
        DatagramEndpoint endpoint;
        QVERIFY(endpoint.SetRemoteHost(QStringLiteral("127.0.0.1")));
        endpoint.SetRemotePort(server.localPort());
        QVERIFY(endpoint.Bind(0));

        bool waitingEventRan = false;
        QMetaObject::invokeMethod(
            this, [&] { waitingEventRan = true; }, Qt::QueuedConnection);
        RequestChallenge(endpoint);
        QVERIFY(waitingEventRan);

        QTRY_VERIFY(server.hasPendingDatagrams());
        const QByteArray request = server.receiveDatagram().data();
        QCOMPARE(request, Prefix + "challenge rcon");
        QCOMPARE(request.size(), 18);
    }
};

QTEST_GUILESS_MAIN(TestProtocol)
#include "test_protocol.moc"
