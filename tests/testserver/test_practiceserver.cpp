#include "endpoint.h"
#include "fixtures.h"
#include "practiceserver.h"
#include "protocol.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

namespace {

const QByteArray Prefix(4, '\xFF');

// A bare client socket: sends one request and collects what comes back within a short wait.
struct Client {
    QUdpSocket socket;
    quint16 serverPort;

    explicit Client(quint16 port) : serverPort(port) { socket.bind(QHostAddress::LocalHost, 0); }

    QList<QByteArray> Ask(const QByteArray &request, int waitMs = 300)
    {
        socket.writeDatagram(request, QHostAddress::LocalHost, serverPort);
        QList<QByteArray> replies;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < waitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            while (socket.hasPendingDatagrams())
                replies.append(socket.receiveDatagram().data());
        }
        return replies;
    }

    QByteArray Challenge()
    {
        const QList<QByteArray> replies = Ask(Prefix + "challenge rcon", 150);
        if (replies.size() != 1)
            return {};
        RconSession session;
        ParseChallengeReply(session, replies.at(0));
        return session.ChallengeNumber;
    }
};

} // namespace

class TestPracticeServer : public QObject
{
    Q_OBJECT

private:
    PracticeServerOptions Options(int players = 3, bool printHeader = false)
    {
        PracticeServerOptions options;
        options.password = "secret";
        options.players = players;
        options.printHeader = printHeader;
        return options;
    }

private slots:
    void handsOutOneChallengePerClient()
    {
        PracticeServer server(Options());
        QVERIFY(server.Start());
        Client client(server.Port());
        const QList<QByteArray> replies = client.Ask(Prefix + "challenge rcon");
        QCOMPARE(replies.size(), 1);
        const QByteArray expected = QByteArray::number(server.ChallengeFor(QHostAddress::LocalHost));
        QCOMPARE(replies.at(0), Prefix + "challenge rcon " + expected + "\n" + '\0');
        QCOMPARE(client.Challenge(), expected);
    }

    void answersLikeARealServer_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QList<QByteArray>>("replies");

        QTest::newRow("echo") << QByteArray("secret") << QByteArray("echo hello")
                              << QList<QByteArray>{Fixture(QStringLiteral("echo-hello.bin"))};
        QTest::newRow("users") << QByteArray("secret") << QByteArray("users")
                               << QList<QByteArray>{Fixture(QStringLiteral("users-10.bin"))};
        QTest::newRow("unknown command") << QByteArray("secret") << QByteArray("frobnicate now")
                                         << QList<QByteArray>{Fixture(QStringLiteral("unknown-command.bin"))};
        QTest::newRow("cvar set prints nothing") << QByteArray("secret") << QByteArray("sv_gravity 100")
                                                 << QList<QByteArray>{Fixture(QStringLiteral("empty-result.bin"))};
        QTest::newRow("cvar query") << QByteArray("secret") << QByteArray("sv_gravity")
                                    << QList<QByteArray>{Prefix + "l\"sv_gravity\" is \"800\"\n" + '\0' + '\0'};
        QTest::newRow("wrong password") << QByteArray("guess") << QByteArray("status")
                                        << QList<QByteArray>{Fixture(QStringLiteral("bad-password.bin"))};
        QTest::newRow("quote in wrong password") << QByteArray("se\"cret") << QByteArray("status")
                                                 << QList<QByteArray>{Fixture(QStringLiteral("bad-password.bin"))};
    }
    void answersLikeARealServer()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, command);
        QFETCH(QList<QByteArray>, replies);
        PracticeServer server(Options(10));
        QVERIFY(server.Start());
        Client client(server.Port());
        const QByteArray challenge = client.Challenge();
        QVERIFY(!challenge.isEmpty());
        QCOMPARE(client.Ask(BuildCommandPacket(challenge, password, command)), replies);
    }

    void refusesAWrongChallenge()
    {
        PracticeServer server(Options());
        QVERIFY(server.Start());
        Client client(server.Port());
        QVERIFY(!client.Challenge().isEmpty());
        QCOMPARE(client.Ask(BuildCommandPacket("12345", "secret", "status")),
                 (QList<QByteArray>{Fixture(QStringLiteral("bad-challenge.bin")),
                                    Fixture(QStringLiteral("bad-password.bin"))}));
        QVERIFY(server.AcceptedCommands().isEmpty());
    }

    void tellsWhenItHasNoPassword()
    {
        PracticeServerOptions options = Options();
        options.password.clear();
        PracticeServer server(options);
        QVERIFY(server.Start());
        Client client(server.Port());
        QCOMPARE(client.Ask(BuildCommandPacket(client.Challenge(), "", "status")),
                 QList<QByteArray>{Fixture(QStringLiteral("no-password-set.bin"))});
    }

    void dropsRequestsOf512BytesOrMore()
    {
        PracticeServer server(Options());
        QVERIFY(server.Start());
        Client client(server.Port());
        const QByteArray challenge = client.Challenge();
        const QByteArray head = BuildCommandPacket(challenge, "secret", "echo ");
        const qsizetype room = 4 + 511 - head.size();
        QCOMPARE(client.Ask(head + QByteArray(room, 'x')).size(), 1);
        QCOMPARE(client.Ask(head + QByteArray(room + 1, 'x')).size(), 0);
    }

    void cvarlistComesAsSeveralDatagramsTheFirstSplit()
    {
        PracticeServer server(Options());
        QVERIFY(server.Start());
        Client client(server.Port());
        const QList<QByteArray> raw = client.Ask(BuildCommandPacket(client.Challenge(), "secret", "cvarlist"));
        QVERIFY(raw.size() >= 3);
        QVERIFY(raw.at(0).startsWith("\xFE\xFF\xFF\xFF"));
        for (const QByteArray &datagram : raw)
            QVERIFY(datagram.size() <= 1400);

        // Through the endpoint the fragments come out as one long print datagram, then the rest.
        DatagramEndpoint endpoint;
        RconSession session;
        QList<QByteArray> arrivals;
        connect(&endpoint, &DatagramEndpoint::DataArrival, this, [&](qint64) {
            const QByteArray datagram = endpoint.GetData();
            arrivals.append(datagram);
            CleanReplyText(session, datagram);
        });
        QVERIFY(endpoint.SetRemoteHost(QStringLiteral("127.0.0.1")));
        endpoint.SetRemotePort(server.Port());
        QVERIFY(endpoint.Bind(0));
        RequestChallenge(endpoint);
        QTRY_VERIFY(!session.ChallengeNumber.isEmpty());
        endpoint.SendData(BuildCommandPacket(session.ChallengeNumber, "secret", "cvarlist"));
        QTRY_VERIFY(arrivals.size() >= 3 && arrivals.last().contains("120 total convars"));
        QVERIFY(arrivals.at(1).size() > 1400);
        QVERIFY(arrivals.at(1).startsWith(Prefix + "lsv_cvar_0000"));
        for (const QByteArray &datagram : arrivals.sliced(2))
            QVERIFY(datagram.size() <= 1400);
    }

    void longListsFlushIntoNewPrintDatagrams()
    {
        PracticeServer server(Options(32));
        QVERIFY(server.Start());
        Client client(server.Port());
        const QList<QByteArray> replies = client.Ask(BuildCommandPacket(client.Challenge(), "secret", "status"));
        QCOMPARE(replies.size(), 2);
        QByteArray joined;
        for (const QByteArray &reply : replies) {
            QVERIFY(reply.size() <= 1400);
            QVERIFY(reply.startsWith(Prefix + 'l'));
            QVERIFY(reply.endsWith(QByteArray(2, '\0')));
            joined += reply.sliced(5).chopped(2);
        }
        QCOMPARE(joined, PracticeStatusText(32, server.Port()));
    }

    void printHeaderStyle()
    {
        PracticeServer server(Options(3, true));
        QVERIFY(server.Start());
        Client client(server.Port());
        QCOMPARE(client.Ask(BuildCommandPacket(client.Challenge(), "secret", "echo hello")),
                 QList<QByteArray>{Prefix + "print\nhello\n" + '\0' + '\0'});
    }
};

QTEST_GUILESS_MAIN(TestPracticeServer)
#include "test_practiceserver.moc"
