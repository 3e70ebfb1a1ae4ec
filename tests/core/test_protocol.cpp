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
