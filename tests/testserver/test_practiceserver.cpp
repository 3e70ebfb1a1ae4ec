#include "builtprogram.h"
#include "endpoint.h"
#include "fixtures.h"
#include "manualclock.h"
#include "playertable.h"
#include "practiceengine.h"
#include "practiceserver.h"
#include "protocol.h"
#include "specialfiles.h"

#include <QDir>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtEndian>
#include <QtTest>

#include <functional>
#include <utility>

Q_DECLARE_METATYPE(PracticeServerOptions)

namespace {

// What a client does in the rows of the ban rule's table.
enum BanStep {
    WrongOverUdp, // a wrong password with the right challenge
    RightOverUdp,
    WrongOverTcp,   // a login with a wrong password, on a connection of its own
    StaleChallenge, // a wrong password with a challenge the address does not hold
    Wait30s,        // on the manual clock
    WaitPast30s,
};

const QByteArray Prefix(4, '\xFF');
const QByteArray XashPrint = Prefix + "print\n";

QByteArray RealEngine(const char *name)
{
    return Fixture(QStringLiteral("real-engines/") + QLatin1String(name));
}

// The text of a print datagram ('l' text NUL NUL).
QByteArray PrintText(const QByteArray &datagram)
{
    return datagram.sliced(5).chopped(2);
}

// Whole datagrams as they arrived, split fragments joined in index order once all are there.
QList<QByteArray> Reassembled(const QList<QByteArray> &raw)
{
    QList<QByteArray> whole;
    QMap<QByteArray, QMap<int, QByteArray>> pending; // by sequence bytes, then index
    for (const QByteArray &datagram : raw) {
        if (!datagram.startsWith("\xFE\xFF\xFF\xFF")) {
            whole.append(datagram);
            continue;
        }
        const auto indexAndCount = static_cast<uchar>(datagram.at(8));
        QMap<int, QByteArray> &fragments = pending[datagram.mid(4, 4)];
        fragments.insert(indexAndCount >> 4, datagram.sliced(9));
        if (fragments.size() == (indexAndCount & 0x0F))
            whole.append(fragments.values().join());
    }
    return whole;
}

QString BuiltServer()
{
    return BuiltProgram(QStringLiteral("rcon-testserver"));
}

// The built server started as the given command: rcon-testserver itself, or kestrow-testserver,
// the name the package's link gives it (where links can be made: see InstalledName). The
// password comes only from what the caller sets.
struct ServerRun {
    QTemporaryDir links;
    QProcess process;

    ServerRun(const QString &command, const QStringList &arguments, const QStringList &environment = {})
    {
        QString program = BuiltServer();
        if (command != QLatin1String("rcon-testserver")) {
            program = links.filePath(command);
            MakeSymbolicLink(BuiltServer(), program);
        }
        QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
        inherited.remove(QStringLiteral("RCON_TESTSERVER_PASSWORD"));
        for (const QString &setting : environment)
            inherited.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        process.setProcessEnvironment(inherited);
        process.start(program, arguments);
        process.setTextModeEnabled(true); // Windows ends the lines with CR LF
    }
    ~ServerRun()
    {
        process.kill();
        process.waitForFinished();
    }

    // The first line it prints, once it is whole; empty when it ends first.
    QByteArray FirstLine()
    {
        while (!process.canReadLine() && process.waitForReadyRead(10000)) {
        }
        return process.readLine().trimmed();
    }

    // The port it says it listens on; 0 when it ends, or says something else, first.
    quint16 ListeningPort() { return PortIn(FirstLine()); }

    static quint16 PortIn(const QByteArray &line)
    {
        const QByteArray said = "Practice server listening on 127.0.0.1:";
        return line.startsWith(said) ? line.sliced(said.size()).split(' ').constFirst().toUShort() : 0;
    }
};

// The name the package's link gives the server, or where no link can be made (Windows under
// Wine), the built one's.
QString InstalledName()
{
    return WhyNoSymbolicLinks() ? QStringLiteral("rcon-testserver") : QStringLiteral("kestrow-testserver");
}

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

    // Sends one request and returns once so many datagrams have come back, or 3 seconds passed.
    QList<QByteArray> AskFor(const QByteArray &request, qsizetype count)
    {
        socket.writeDatagram(request, QHostAddress::LocalHost, serverPort);
        QList<QByteArray> replies;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000 && replies.size() < count) {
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

// The text of print datagrams, in both engines' framings, joined.
QByteArray PrintedText(const QList<QByteArray> &replies)
{
    QByteArray text;
    for (const QByteArray &reply : replies) {
        if (reply.startsWith(XashPrint))
            text += reply.sliced(XashPrint.size());
        else if (reply.startsWith(Prefix + 'l'))
            text += PrintText(reply);
    }
    return text;
}

// A packet of the TCP protocol of Source servers as it goes on the wire: size, id, type, body,
// NUL, NUL, the numbers little-endian.
QByteArray Packet(qint32 id, qint32 type, const QByteArray &body)
{
    QByteArray head(12, '\0');
    qToLittleEndian<qint32>(static_cast<qint32>(body.size()) + 10, head.data());
    qToLittleEndian<qint32>(id, head.data() + 4);
    qToLittleEndian<qint32>(type, head.data() + 8);
    return head + body + QByteArray(2, '\0');
}

constexpr qint32 ResponseValue = 0;
constexpr qint32 ExecCommand = 2;
constexpr qint32 AuthResponse = 2;
constexpr qint32 Auth = 3;

// What follows a command's output when the client sent an empty packet after it: that packet
// mirrored, then one of the same id holding 00 00 00 01.
QByteArray Mirror(qint32 id)
{
    return Packet(id, ResponseValue, {}) + Packet(id, ResponseValue, QByteArray("\0\0\0\1", 4));
}

// A bare TCP client. Reading keeps events flowing, as the server answers in this thread.
struct TcpClient {
    QTcpSocket socket;

    explicit TcpClient(quint16 port) { socket.connectToHost(QHostAddress::LocalHost, port); }

    void Send(qint32 id, qint32 type, const QByteArray &body) { socket.write(Packet(id, type, body)); }

    // What arrives until it is enough, the connection is closed, or 3 seconds pass.
    QByteArray Read(const std::function<bool(const QByteArray &)> &enough)
    {
        QByteArray received;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000 && !enough(received) && socket.state() != QAbstractSocket::UnconnectedState) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            received += socket.readAll();
        }
        return received;
    }
    QByteArray Read(qsizetype bytes)
    {
        return Read([bytes](const QByteArray &received) { return received.size() >= bytes; });
    }

    // The empty response value and the answer to the password.
    QByteArray LogIn(const QByteArray &password, qint32 id = 1)
    {
        Send(id, Auth, password);
        return Read(2 * Packet(0, 0, {}).size());
    }

    bool ClosedByServer()
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000 && socket.state() != QAbstractSocket::UnconnectedState)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return socket.state() == QAbstractSocket::UnconnectedState;
    }
};

struct SourcePacket {
    qint32 id = 0;
    qint32 type = 0;
    QByteArray body;
};

// The packets of a stream, as far as they are whole.
QList<SourcePacket> Packets(const QByteArray &stream)
{
    QList<SourcePacket> packets;
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const qint32 size = qFromLittleEndian<qint32>(stream.constData() + at);
        if (size < 10 || at + 4 + size > stream.size())
            break;
        packets.append({qFromLittleEndian<qint32>(stream.constData() + at + 4),
                        qFromLittleEndian<qint32>(stream.constData() + at + 8), stream.mid(at + 12, size - 10)});
        at += 4 + size;
    }
    return packets;
}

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
        options.protocol = ServerProtocol::Both; // the UDP side as alone, and the TCP side beside it
        return options;
    }

    PracticeServerOptions Roster(ServerStyle style, int players, int bots, int connecting)
    {
        PracticeServerOptions options = Options(players);
        options.style = style;
        options.bots = bots;
        options.connecting = connecting;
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
        QTest::addColumn<bool>("echoUnknown");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QList<QByteArray>>("replies");

        QTest::newRow("echo") << false << QByteArray("secret") << QByteArray("echo hello")
                              << QList<QByteArray>{RealEngine("rehlds-echo-hello-1.bin")};
        QTest::newRow("echo of spaced and quoted words")
            << false << QByteArray("secret") << QByteArray("echo  one \"two  three\"")
            << QList<QByteArray>{Prefix + "lone two  three \n" + '\0' + '\0'};
        QTest::newRow("users") << false << QByteArray("secret") << QByteArray("users")
                               << QList<QByteArray>{Fixture(QStringLiteral("users-10.bin"))};
        QTest::newRow("unknown command") << false << QByteArray("secret") << QByteArray("frobnicate now")
                                         << QList<QByteArray>{RealEngine("rehlds-unknown-1.bin")};
        QTest::newRow("unknown command, named") << true << QByteArray("secret") << QByteArray("frobnicate now")
                                                << QList<QByteArray>{Fixture(QStringLiteral("unknown-command.bin"))};
        QTest::newRow("cvar set prints nothing") << false << QByteArray("secret") << QByteArray("sv_gravity 100")
                                                 << QList<QByteArray>{Fixture(QStringLiteral("empty-result.bin"))};
        QTest::newRow("cvar query") << false << QByteArray("secret") << QByteArray("sv_gravity")
                                    << QList<QByteArray>{Prefix + "l\"sv_gravity\" is \"800\"\n" + '\0' + '\0'};
        QTest::newRow("wrong password") << false << QByteArray("guess") << QByteArray("status")
                                        << QList<QByteArray>{RealEngine("rehlds-wrongpw-1.bin")};
        QTest::newRow("quote in wrong password") << false << QByteArray("se\"cret") << QByteArray("status")
                                                 << QList<QByteArray>{Fixture(QStringLiteral("bad-password.bin"))};
    }
    void answersLikeARealServer()
    {
        QFETCH(bool, echoUnknown);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, command);
        QFETCH(QList<QByteArray>, replies);
        PracticeServerOptions options = Options(10);
        options.echoUnknown = echoUnknown;
        PracticeServer server(options);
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

    void refusesACommandFromAnAddressWithoutChallenge_data()
    {
        QTest::addColumn<QByteArray>("challenge");
        QTest::newRow("a number") << QByteArray("12345");
        QTest::newRow("none") << QByteArray();
    }
    void refusesACommandFromAnAddressWithoutChallenge()
    {
        QFETCH(QByteArray, challenge);
        PracticeServer server(Options());
        QVERIFY(server.Start());
        Client client(server.Port());
        QCOMPARE(client.Ask(BuildCommandPacket(challenge, "secret", "status")),
                 QList<QByteArray>{RealEngine("rehlds-badchallenge-1.bin")});
        QVERIFY(server.AcceptedCommands().isEmpty());
    }

    // Every second command restarts the server: the old challenge goes stale, a new one works.
    void forgetsItsChallengesAfterARestart()
    {
        PracticeServerOptions options = Options();
        options.restartAfter = 2;
        PracticeServer server(options);
        QVERIFY(server.Start());
        Client client(server.Port());
        const QByteArray stale = RealEngine("rehlds-badchallenge-1.bin");
        const QByteArray hello = RealEngine("rehlds-echo-hello-1.bin");
        const auto echo = [&](const QByteArray &challenge) {
            return client.Ask(BuildCommandPacket(challenge, "secret", "echo hello"));
        };

        const QByteArray first = client.Challenge();
        QCOMPARE(echo(first), QList<QByteArray>{hello});
        QCOMPARE(echo(first), QList<QByteArray>{hello});
        QCOMPARE(echo(first), QList<QByteArray>{stale});
        QCOMPARE(server.ChallengeFor(QHostAddress::LocalHost), 0u);

        const QByteArray second = client.Challenge();
        QVERIFY(!second.isEmpty());
        QVERIFY(second != first);
        QCOMPARE(echo(second), QList<QByteArray>{hello});
        QCOMPARE(echo(second), QList<QByteArray>{hello});
        QCOMPARE(echo(second), QList<QByteArray>{stale});
        QCOMPARE(server.AcceptedCommands().size(), 4);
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
            ParseChallengeReply(session, datagram);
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

    // ReHLDS flushes its output once it would pass 1399 characters, in the middle of a line too.
    void breaksOutputWhereReHLDSDoes()
    {
        const QList<QByteArray> captured =
            Reassembled({RealEngine("rehlds32-status-1.bin"), RealEngine("rehlds32-status-2.bin"),
                         RealEngine("rehlds32-status-3.bin")});
        QCOMPARE(captured.size(), 2);
        QCOMPARE(SplitIntoPrintTexts(PrintText(captured.at(0)) + PrintText(captured.at(1))),
                 (QList<QByteArray>{PrintText(captured.at(0)), PrintText(captured.at(1))}));
    }

    void longListsFlushIntoNewPrintDatagrams_data()
    {
        QTest::addColumn<int>("players");
        QTest::addColumn<int>("bots");
        QTest::addColumn<int>("connecting");
        QTest::newRow("32 players") << 32 << 0 << 0;
        QTest::newRow("20 long-named bots, 6 connecting") << 0 << 20 << 6;
        QTest::newRow("60 players") << 60 << 0 << 0;
    }
    void longListsFlushIntoNewPrintDatagrams()
    {
        QFETCH(int, players);
        QFETCH(int, bots);
        QFETCH(int, connecting);
        PracticeServer server(Roster(ServerStyle::Rehlds, players, bots, connecting));
        QVERIFY(server.Start());
        Client client(server.Port());
        const QList<QByteArray> raw = client.Ask(BuildCommandPacket(client.Challenge(), "secret", "status"));
        for (const QByteArray &datagram : raw)
            QVERIFY(datagram.size() <= 1400);

        // A full print datagram is 1406 bytes, so it travels in two fragments laid out as ReHLDS's.
        const QByteArray capturedFirst = RealEngine("rehlds32-status-1.bin");
        const QByteArray capturedSecond = RealEngine("rehlds32-status-2.bin");
        QVERIFY(raw.size() >= 3);
        QCOMPARE(raw.at(0).first(4), capturedFirst.first(4));
        QCOMPARE(raw.at(1).mid(4, 4), raw.at(0).mid(4, 4));
        QCOMPARE(raw.at(0).at(8), capturedFirst.at(8));
        QCOMPARE(raw.at(1).at(8), capturedSecond.at(8));
        QCOMPARE(raw.at(0).size(), capturedFirst.size());
        QCOMPARE(raw.at(1).size(), capturedSecond.size());

        const QList<QByteArray> prints = Reassembled(raw);
        QByteArray joined;
        for (qsizetype i = 0; i < prints.size(); ++i) {
            QVERIFY(prints.at(i).startsWith(Prefix + 'l'));
            QVERIFY(prints.at(i).endsWith(QByteArray(2, '\0')));
            if (i + 1 < prints.size())
                QCOMPARE(PrintText(prints.at(i)).size(), 1399);
            joined += PrintText(prints.at(i));
        }
        QVERIFY(!PrintText(prints.first()).endsWith('\n'));
        QCOMPARE(joined, PracticeStatusText(players, server.Port(), bots, connecting));
    }

    // Bots and connecting clients take the slots after the players. ReHLDS lists bots only in
    // status, connecting clients only in users, and counts everyone in status.
    void listsBotsAndConnectingClients_data()
    {
        QTest::addColumn<int>("players");
        QTest::addColumn<int>("bots");
        QTest::addColumn<int>("connecting");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("table"); // from the table's header line on

        const QByteArray statusHead = "#      name userid uniqueid frag time ping loss adr\n";
        const QByteArray usersHead = "userid : uniqueid : name\n------ : ---------: ----\n";
        QTest::newRow("status, bots") << 0 << 3 << 0 << QByteArray("status")
                                      << statusHead + "# 1  \"Alice\" 2 BOT   0 00:35    0    0\n"
                                                      "# 2    \"Bob\" 3 BOT   0 00:35    0    0\n"
                                                      "# 3  \"Carol\" 4 BOT   0 00:35    0    0\n"
                                                      "3 users\n";
        QTest::newRow("status, everyone")
            << 1 << 2 << 1 << QByteArray("status")
            << statusHead + "# 1 \"Alpha\" 2 STEAM_0:0:1000   0 11:10   20    0 127.0.0.1:27005\n"
                            "# 3  \"Alice\" 4 BOT   0 00:35    0    0\n"
                            "# 4    \"Bob\" 5 BOT   0 00:35    0    0\n"
                            "4 users\n";
        QTest::newRow("users, everyone") << 1 << 2 << 1 << QByteArray("users")
                                         << usersHead + "     2 : STEAM_0:0:1000 : Alpha\n"
                                                        "     3 : STEAM_ID_PENDING : Bravo\n"
                                                        "2 users\n";
        QTest::newRow("users, bots only")
            << 0 << 3 << 0 << QByteArray("users") << PrintText(Fixture(QStringLiteral("users-0.bin")));
    }
    void listsBotsAndConnectingClients()
    {
        QFETCH(int, players);
        QFETCH(int, bots);
        QFETCH(int, connecting);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, table);
        PracticeServer server(Roster(ServerStyle::Rehlds, players, bots, connecting));
        QVERIFY(server.Start());
        Client client(server.Port());
        const QList<QByteArray> replies = client.Ask(BuildCommandPacket(client.Challenge(), "secret", command));
        QCOMPARE(replies.size(), 1);
        const QByteArray text = PrintText(replies.at(0));
        const qsizetype start = text.indexOf(table.first(table.indexOf('\n')));
        QVERIFY(start >= 0);
        QCOMPARE(text.sliced(start), table);
    }

    void answersLikeXash_data()
    {
        QTest::addColumn<PracticeServerOptions>("options");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QList<QByteArray>>("replies");

        const PracticeServerOptions fourBots = Roster(ServerStyle::Xash, 0, 4, 0);
        const QByteArray end = RealEngine("xash-unknown-cmd-2.bin");
        const QList<QByteArray> unknown{RealEngine("xash-unknown-cmd-1.bin"), end};
        const QByteArray map = XashPrint + "map: de_dust2\n";
        QList<QByteArray> statusOfFourBots{map};
        for (int i = 2; i <= 8; ++i)
            statusOfFourBots.append(RealEngine(qPrintable(QStringLiteral("status-4bots-%1.bin").arg(i))));
        PracticeServerOptions noPassword = fourBots;
        noPassword.password.clear();

        QTest::newRow("challenge request") << fourBots << Prefix + "challenge rcon" << QList<QByteArray>{};
        QTest::newRow("unknown command, no challenge")
            << fourBots << BuildCommandPacket("", "secret", "nosuchcommand123") << unknown;
        QTest::newRow("unknown command, any challenge")
            << fourBots << BuildCommandPacket("12345", "secret", "nosuchcommand123") << unknown;
        QTest::newRow("no users command")
            << fourBots << BuildCommandPacket("", "secret", "users")
            << QList<QByteArray>{XashPrint + "^3Warning: ^7Unknown command \"users\"\n", end};
        QTest::newRow("status, four bots")
            << fourBots << BuildCommandPacket("", "secret", "status") << statusOfFourBots;
        QTest::newRow("status, a player, a connecting client and a bot")
            << Roster(ServerStyle::Xash, 1, 1, 1) << BuildCommandPacket("", "secret", "status")
            << QList<QByteArray>{
                   map,
                   statusOfFourBots.at(1),
                   XashPrint + " 0     0       20  n/a 0.01000 27005 n/a (n/a-n/a 0)\t   Alpha\t127.0.0.1\n",
                   XashPrint + " 1     0 Connect   n/a 0.20000 27005 n/a (n/a-n/a 0)\t   Bravo\t127.0.0.1\n",
                   XashPrint + " 2     0 Bot       n/a 23.23019     0 n/a (n/a-n/a 0)\t   Alice\t 0.0.0.0\n",
                   XashPrint + '\n',
                   end};
        QTest::newRow("echo") << fourBots << BuildCommandPacket("", "secret", "echo hello")
                              << QList<QByteArray>{XashPrint + "hello \n", end};
        QTest::newRow("cvar query") << fourBots << BuildCommandPacket("", "secret", "sv_gravity")
                                    << QList<QByteArray>{XashPrint + "\"sv_gravity\" is \"800\" ( ^3\"800\"^7 )\n",
                                                         end};
        QTest::newRow("cvar set prints nothing")
            << fourBots << BuildCommandPacket("", "secret", "sv_gravity 100") << QList<QByteArray>{end};
        QTest::newRow("wrong password") << fourBots << BuildCommandPacket("", "guess", "status")
                                        << QList<QByteArray>{XashPrint + "Bad rcon_password.\n", end};
        QTest::newRow("no password set") << noPassword << BuildCommandPacket("", "", "status")
                                         << QList<QByteArray>{XashPrint + "Bad rcon_password.\n", end};
    }
    void answersLikeXash()
    {
        QFETCH(PracticeServerOptions, options);
        QFETCH(QByteArray, request);
        QFETCH(QList<QByteArray>, replies);
        PracticeServer server(options);
        QVERIFY(server.Start());
        Client client(server.Port());
        QCOMPARE(client.Ask(request), replies);
    }

    // Output far past the 1399 characters at which ReHLDS flushes still comes one line a datagram.
    void xashSendsLongOutputOneLineADatagram()
    {
        PracticeServer server(Roster(ServerStyle::Xash, 0, 0, 0));
        QVERIFY(server.Start());
        Client client(server.Port());
        const QList<QByteArray> replies = client.Ask(BuildCommandPacket("", "secret", "cvarlist"));
        QCOMPARE(replies.size(), 123); // 120 cvars, an empty line, the count, the end
        QCOMPARE(replies.first(), XashPrint + " sv_cvar_0000                     \"^20^7\" ^3practice variable^7\n");
        for (const QByteArray &reply : replies.first(122)) {
            QVERIFY(reply.startsWith(XashPrint));
            QCOMPARE(reply.sliced(XashPrint.size()).count('\n'), 1);
            QVERIFY(reply.endsWith('\n'));
        }
        QCOMPARE(replies.sliced(120), (QList<QByteArray>{XashPrint + '\n', XashPrint + "120 cvars\n", XashPrint}));
    }

    // The admin commands of each engine, over the protocol it speaks: a client kicked or banned
    // leaves the list that status prints next, and the ban lists hold what was banned, the bans
    // for good written out.
    void learnsTheAdminCommands_data()
    {
        QTest::addColumn<PracticeServerOptions>("options");
        QTest::addColumn<bool>("overTcp");
        QTest::addColumn<QList<QByteArray>>("commands");
        QTest::addColumn<QList<QByteArray>>("left"); // the names status shows afterwards
        QTest::addColumn<QList<QByteArray>>("banned");
        QTest::addColumn<QList<QByteArray>>("written");
        QTest::addColumn<QList<QByteArray>>("said");

        using Bytes = QList<QByteArray>;
        const PracticeServerOptions rehlds = Roster(ServerStyle::Rehlds, 3, 1, 0);
        const PracticeServerOptions xash = Roster(ServerStyle::Xash, 3, 1, 0);
        const Bytes everyone{"Alpha", "Bravo", "Charlie", "Alice"};
        const Bytes noBravo{"Alpha", "Charlie", "Alice"};

        QTest::newRow("goldsrc kick # id")
            << rehlds << false << Bytes{"kick # 3"} << noBravo << Bytes{} << Bytes{} << Bytes{};
        QTest::newRow("goldsrc kick #id, then an unknown one")
            << rehlds << false << Bytes{"kick #2", "kick # 40"} << Bytes{"Bravo", "Charlie", "Alice"} << Bytes{}
            << Bytes{} << Bytes{};
        QTest::newRow("goldsrc kick a bot") << rehlds << false << Bytes{"kick # 5"}
                                            << Bytes{"Alpha", "Bravo", "Charlie"} << Bytes{} << Bytes{} << Bytes{};
        QTest::newRow("goldsrc banid for good, kicked, written")
            << rehlds << false << Bytes{"banid 0 STEAM_0:1:1077 kick", "writeid"} << noBravo
            << Bytes{"banid 0 STEAM_0:1:1077"} << Bytes{"banid 0 STEAM_0:1:1077"} << Bytes{};
        QTest::newRow("goldsrc banid without kick stays") << rehlds << false << Bytes{"banid 5 #3"} << everyone
                                                          << Bytes{"banid 5 STEAM_0:1:1077"} << Bytes{} << Bytes{};
        QTest::newRow("goldsrc addip for a while: not written")
            << rehlds << false << Bytes{"addip 30 127.0.0.1", "writeip", "kick # 4"} << Bytes{"Alpha", "Bravo", "Alice"}
            << Bytes{"addip 30 127.0.0.1"} << Bytes{} << Bytes{};
        QTest::newRow("goldsrc say") << rehlds << false << Bytes{"say \"back in 5; ok\""} << everyone << Bytes{}
                                     << Bytes{} << Bytes{"back in 5; ok"};
        QTest::newRow("xash kick by name")
            << xash << false << Bytes{"kick \"Bravo\""} << noBravo << Bytes{} << Bytes{} << Bytes{};
        QTest::newRow("xash kick #id") << xash << false << Bytes{"kick #3"} << noBravo << Bytes{} << Bytes{} << Bytes{};
        QTest::newRow("xash addip drops everyone there")
            << xash << false << Bytes{"addip 0 127.0.0.1", "writeip"} << Bytes{"Alice"} << Bytes{"addip 0 127.0.0.1"}
            << Bytes{"addip 0 127.0.0.1"} << Bytes{};
        QTest::newRow("xash say") << xash << false << Bytes{"say \"hi\""} << everyone << Bytes{} << Bytes{}
                                  << Bytes{"hi"};
        QTest::newRow("source kickid") << rehlds << true << Bytes{"kickid 3"} << noBravo << Bytes{} << Bytes{}
                                       << Bytes{};
        QTest::newRow("source kickid a bot") << rehlds << true << Bytes{"kickid 5"}
                                             << Bytes{"Alpha", "Bravo", "Charlie"} << Bytes{} << Bytes{} << Bytes{};
        QTest::newRow("source banid by user id, kicked, written")
            << rehlds << true << Bytes{"banid 0 3 kick", "writeid"} << noBravo << Bytes{"banid 0 STEAM_1:1:1077"}
            << Bytes{"banid 0 STEAM_1:1:1077"} << Bytes{};
        QTest::newRow("source addip and say") << rehlds << true << Bytes{"addip 60 127.0.0.1", "say gg"} << everyone
                                              << Bytes{"addip 60 127.0.0.1"} << Bytes{} << Bytes{"gg"};
    }
    void learnsTheAdminCommands()
    {
        QFETCH(PracticeServerOptions, options);
        QFETCH(bool, overTcp);
        QFETCH(QList<QByteArray>, commands);
        QFETCH(QList<QByteArray>, left);
        QFETCH(QList<QByteArray>, banned);
        QFETCH(QList<QByteArray>, written);
        QFETCH(QList<QByteArray>, said);
        PracticeServer server(options);
        QVERIFY(server.Start());

        QByteArray status;
        if (overTcp) {
            TcpClient client(server.Port());
            client.LogIn("secret");
            for (const QByteArray &command : commands)
                client.Send(10, ExecCommand, command);
            client.Send(99, ExecCommand, "status");
            for (const SourcePacket &packet :
                 Packets(client.Read([](const QByteArray &received) { return received.contains("#end\n"); }))) {
                if (packet.id == 99)
                    status += packet.body;
            }
        } else {
            Client client(server.Port());
            const QByteArray challenge = options.style == ServerStyle::Xash ? QByteArray() : client.Challenge();
            for (const QByteArray &command : commands)
                client.Ask(BuildCommandPacket(challenge, "secret", command), 100);
            status = PrintedText(client.Ask(BuildCommandPacket(challenge, "secret", "status")));
        }
        QList<QByteArray> names;
        for (const PlayerRow &row : ReadPlayerTable(status).rows)
            names.append(row.name);
        QCOMPARE(names, left);
        const PracticeRoster &roster = server.Roster();
        QCOMPARE(roster.bannedIds + roster.bannedAddresses, banned);
        QCOMPARE(roster.writtenIds + roster.writtenAddresses, written);
        QCOMPARE(roster.said, said);
    }

    // A value after a cvar's name is what the name alone prints from then on, a quoted one
    // without its quotes; Xash3D shows the default beside it.
    void keepsTheValueACvarIsSet_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QList<QByteArray>>("replies"); // to the name alone
        const int rehlds = int(ServerStyle::Rehlds);
        const int xash = int(ServerStyle::Xash);
        QTest::newRow("rehlds") << rehlds << QByteArray("sv_gravity 100")
                                << QList<QByteArray>{Prefix + "l\"sv_gravity\" is \"100\"\n" + '\0' + '\0'};
        QTest::newRow("rehlds, quoted") << rehlds << QByteArray("sv_gravity \"1 2\"")
                                        << QList<QByteArray>{Prefix + "l\"sv_gravity\" is \"1 2\"\n" + '\0' + '\0'};
        QTest::newRow("xash") << xash << QByteArray("sv_gravity 100")
                              << QList<QByteArray>{XashPrint + "\"sv_gravity\" is \"100\" ( ^3\"800\"^7 )\n",
                                                   RealEngine("xash-unknown-cmd-2.bin")};
    }
    void keepsTheValueACvarIsSet()
    {
        QFETCH(int, style);
        QFETCH(QByteArray, setting);
        QFETCH(QList<QByteArray>, replies);
        PracticeServer server(Roster(ServerStyle(style), 3, 0, 0));
        QVERIFY(server.Start());
        Client client(server.Port());
        const QByteArray challenge = client.Challenge();
        client.Ask(BuildCommandPacket(challenge, "secret", setting));
        QCOMPARE(client.Ask(BuildCommandPacket(challenge, "secret", "sv_gravity")), replies);
    }

    // Everything it says names it as it was started; a refused command line names the option at
    // fault and what it takes.
    void answersItsCommandLine_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("standardOutput"); // a line it holds
        QTest::addColumn<QByteArray>("standardError");

        const QString built = QStringLiteral("rcon-testserver");
        const QString installed = QStringLiteral("kestrow-testserver");
        const QByteArray version = KESTROW_VERSION "\n";
        QTest::newRow("--version") << built << QStringList{"--version"} << QStringList{} << 0
                                   << "rcon-testserver " + version << QByteArray();
        QTest::newRow("-v, installed") << installed << QStringList{"-v"} << QStringList{} << 0
                                       << "kestrow-testserver " + version << QByteArray();
        QTest::newRow("--help, installed") << installed << QStringList{"--help"} << QStringList{} << 0
                                           << QByteArray("Usage: kestrow-testserver [options]\n") << QByteArray();
        QTest::newRow("--help") << built << QStringList{"--help"} << QStringList{} << 0
                                << QByteArray("  -v, --version ") << QByteArray();

        struct Refusal {
            const char *row;
            QStringList arguments;
            QByteArray said;
        };
        const QString password = QStringLiteral("--password=secret");
        const Refusal refusals[] = {
            {"too many players", {password, "--players", "99"}, "--players takes a whole number from 0 to 64, not 99"},
            {"players, no number", {password, "--players", ""}, "--players takes a whole number from 0 to 64, not ''"},
            {"bots below 0", {password, "--bots", "-1"}, "--bots takes a whole number from 0 to 64, not -1"},
            {"connecting, a fraction",
             {password, "--connecting", "1.5"},
             "--connecting takes a whole number from 0 to 64, not 1.5"},
            {"more slots than 64",
             {password, "--players", "40", "--bots", "20", "--connecting", "5"},
             "--players, --bots and --connecting take 64 slots together at most, not 65"},
            {"port, a word", {password, "--port", "abc"}, "--port takes a whole number from 0 to 65535, not abc"},
            {"port past 65535",
             {password, "--port", "65536"},
             "--port takes a whole number from 0 to 65535, not 65536"},
            {"restart-after, too large",
             {password, "--restart-after", "99999999999"},
             "--restart-after takes a whole number from 0 to 2147483647, not 99999999999"},
            {"ban-after, a word",
             {password, "--ban-after", "five"},
             "--ban-after takes a whole number from 0 to 2147483647, not five"},
            {"ban-after below 0",
             {password, "--ban-after", "-1"},
             "--ban-after takes a whole number from 0 to 2147483647, not -1"},
            {"tcp-login-writes", {password, "--tcp-login-writes", "3"}, "--tcp-login-writes takes 1 or 2, not 3"},
            {"output-type", {password, "--output-type", "1"}, "--output-type takes 0 or 2, not 1"},
            {"output-gap, a fraction",
             {password, "--output-gap", "0.5"},
             "--output-gap takes a whole number from 0 to 2147483647, not 0.5"},
            {"header", {password, "--header", "x"}, "--header takes l or print, not x"},
            {"style", {password, "--style", "hlds"}, "--style takes rehlds or xash, not hlds"},
            {"protocol", {password, "--protocol", "sctp"}, "--protocol takes udp, tcp or both, not sctp"},
            {"an argument", {password, "27016"}, "takes options only, not 27016; see --help"},
            {"unknown option",
             {password, "--frobnicate"},
             "Unknown option 'frobnicate'.\nTry 'rcon-testserver --help' for more information."},
            {"value missing",
             {password, "--port"},
             "Missing value after '--port'.\nTry 'rcon-testserver --help' for more information."},
            {"switch given a value",
             {password, "--echo-unknown=yes"},
             "Unexpected value after '--echo-unknown'.\nTry 'rcon-testserver --help' for more information."},
        };
        for (const Refusal &refusal : refusals)
            QTest::newRow(refusal.row) << built << refusal.arguments << QStringList{} << 2 << QByteArray()
                                       << "rcon-testserver: " + refusal.said + '\n';
        QTest::newRow("bad value, installed")
            << installed << QStringList{"--password", "secret", "--players", "99"} << QStringList{} << 2 << QByteArray()
            << QByteArray("kestrow-testserver: --players takes a whole number from 0 to 64, not 99\n");

        const QByteArray noPassword = "rcon-testserver: no remote-console password: give --password <password>, or "
                                      "set RCON_TESTSERVER_PASSWORD\n";
        QTest::newRow("no password") << built << QStringList{"--port", "0"} << QStringList{} << 2 << QByteArray()
                                     << noPassword;
        QTest::newRow("empty password in the environment")
            << built << QStringList{"--port", "0"} << QStringList{"RCON_TESTSERVER_PASSWORD="} << 2 << QByteArray()
            << noPassword;
        QTest::newRow("empty --password over the environment")
            << built << QStringList{"--port", "0", "--password", ""} << QStringList{"RCON_TESTSERVER_PASSWORD=secret"}
            << 2 << QByteArray() << noPassword;
    }
    void answersItsCommandLine()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, standardOutput);
        QFETCH(QByteArray, standardError);
        if (const auto whyNot = WhyNoSymbolicLinks(); whyNot && command != QLatin1String("rcon-testserver"))
            QSKIP(qPrintable(QStringLiteral("no link to start the server by another name: ") + *whyNot));
        ServerRun run(command, arguments, environment);
        QVERIFY(run.process.waitForFinished(10000));
        QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.process.exitCode(), exitCode);
        const QByteArray out = run.process.readAllStandardOutput();
        QVERIFY2(out.contains(standardOutput), out.constData());
        QCOMPARE(run.process.readAllStandardError(), standardError);
    }

    void takesItsPasswordFromTheEnvironment()
    {
        ServerRun run(QStringLiteral("rcon-testserver"), {QStringLiteral("--port"), QStringLiteral("0")},
                      {QStringLiteral("RCON_TESTSERVER_PASSWORD=from-the-environment")});
        const quint16 port = run.ListeningPort();
        QVERIFY(port != 0);
        Client client(port);
        QCOMPARE(client.Ask(BuildCommandPacket(client.Challenge(), "from-the-environment", "echo hello")),
                 QList<QByteArray>{RealEngine("rehlds-echo-hello-1.bin")});
    }

    // Off unless given, and the last of two values wins, as when PRACTICE follows the
    // --ban-after 5 that scripts/run-console gives.
    void takesTheBanRuleFromItsCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("wrongPasswords");
        QTest::addColumn<bool>("banned");
        QTest::newRow("not given") << QStringList{} << 6 << false;
        QTest::newRow("--ban-after 2") << QStringList{"--ban-after", "2"} << 2 << true;
        QTest::newRow("a later value wins") << QStringList{"--ban-after", "5", "--ban-after", "2"} << 2 << true;
        QTest::newRow("a later 0 turns it off") << QStringList{"--ban-after", "2", "--ban-after", "0"} << 6 << false;
    }
    void takesTheBanRuleFromItsCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, wrongPasswords);
        QFETCH(bool, banned);
        ServerRun run(QStringLiteral("rcon-testserver"),
                      QStringList{"--port", "0", "--password", "secret", "--protocol", "tcp"} + arguments);
        const quint16 port = run.ListeningPort();
        QVERIFY(port != 0);
        for (int i = 0; i < wrongPasswords; ++i) {
            TcpClient client(port);
            QCOMPARE(client.LogIn("guess"), Packet(1, ResponseValue, {}) + Packet(-1, AuthResponse, {}));
            QVERIFY(client.ClosedByServer());
        }
        TcpClient client(port);
        QCOMPARE(client.LogIn("secret").isEmpty(), banned);
    }

    void takesTheLoginSwitchesFromItsCommandLine()
    {
        ServerRun run(QStringLiteral("rcon-testserver"), {"--port", "0", "--password", "secret", "--protocol", "tcp",
                                                          "--login-id-zero", "--keep-open-after-refusal"});
        const quint16 port = run.ListeningPort();
        QVERIFY(port != 0);
        TcpClient client(port);
        QCOMPARE(client.LogIn("guess", 5), Packet(5, ResponseValue, {}) + Packet(-1, AuthResponse, {}));
        QCOMPARE(client.LogIn("secret", 6), Packet(6, ResponseValue, {}) + Packet(0, AuthResponse, {}));
    }

    // What a client sends in one write, and the whole stream it gets back.
    void takesTheTcpWaysFromItsCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<bool>("closed");
        const QByteArray twoCommands =
            Packet(2, ExecCommand, "echo one") + Packet(3, ResponseValue, {}) + Packet(4, ExecCommand, "echo two");
        QTest::newRow("defaults") << QStringList{} << twoCommands
                                  << Packet(2, ResponseValue, "one \n") + Mirror(3) + Packet(4, ResponseValue, "two \n")
                                  << false;
        QTest::newRow("type 2, no mirror, login in two writes")
            << QStringList{"--output-type", "2", "--no-mirror", "--tcp-login-writes", "2"} << twoCommands
            << Packet(2, 2, "one \n") + Packet(2, 2, {}) + Packet(4, 2, "two \n") + Packet(4, 2, {}) << false;
        QTest::newRow("drop at the empty packet, output spread")
            << QStringList{"--drop-on-empty-packet", "--output-gap", "1"} << twoCommands << QByteArray() << true;
    }
    void takesTheTcpWaysFromItsCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, received);
        QFETCH(bool, closed);
        ServerRun run(QStringLiteral("rcon-testserver"),
                      QStringList{"--port", "0", "--password", "secret", "--protocol", "tcp"} + arguments);
        const quint16 port = run.ListeningPort();
        QVERIFY(port != 0);
        TcpClient client(port);
        QCOMPARE(client.LogIn("secret"), Packet(1, ResponseValue, {}) + Packet(1, AuthResponse, {}));
        client.socket.write(sent);
        QCOMPARE(client.Read(received.size() + (closed ? 1 : 0)), received);
        QCOMPARE(client.ClosedByServer(), closed);
    }

    void saysWhyItCannotListenOnATakenPort_data()
    {
        QTest::addColumn<bool>("tcpTaken");
        QTest::newRow("UDP taken") << false;
        QTest::newRow("TCP taken") << true;
    }
    void saysWhyItCannotListenOnATakenPort()
    {
        QFETCH(bool, tcpTaken);
        QUdpSocket udpHolder;
        QTcpServer tcpHolder;
        if (tcpTaken)
            QVERIFY(tcpHolder.listen(QHostAddress::LocalHost, 0));
        else
            QVERIFY(udpHolder.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress));
        const QString port = QString::number(tcpTaken ? tcpHolder.serverPort() : udpHolder.localPort());
        const QString name = InstalledName();
        ServerRun run(name, {QStringLiteral("--port"), port, QStringLiteral("--password"), QStringLiteral("secret"),
                             QStringLiteral("--protocol"), QStringLiteral("both")});
        QVERIFY(run.process.waitForFinished(10000));
        QCOMPARE(run.process.exitCode(), 3);
        QCOMPARE(QString::fromLocal8Bit(run.process.readAllStandardError()),
                 QStringLiteral("%1: cannot listen on 127.0.0.1:%2: the address is already in use: "
                                "another program has that port\n")
                     .arg(name, port));
    }

    void listensOnTheProtocolsAsked_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("protocols"); // as the listening line names them
        QTest::addColumn<bool>("udp");
        QTest::addColumn<bool>("tcp");
        QTest::newRow("both, by default") << QStringList{} << QByteArray("(UDP and TCP)") << true << true;
        QTest::newRow("udp") << QStringList{"--protocol", "udp"} << QByteArray("(UDP)") << true << false;
        QTest::newRow("tcp") << QStringList{"--protocol", "tcp"} << QByteArray("(TCP)") << false << true;
    }
    void listensOnTheProtocolsAsked()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, protocols);
        QFETCH(bool, udp);
        QFETCH(bool, tcp);
        ServerRun run(QStringLiteral("rcon-testserver"),
                      QStringList{"--port", "0", "--password", "secret"} + arguments);
        const QByteArray line = run.FirstLine();
        const quint16 port = ServerRun::PortIn(line);
        QVERIFY2(port != 0, line.constData());
        QCOMPARE(line, "Practice server listening on 127.0.0.1:" + QByteArray::number(port) + ' ' + protocols);

        Client udpClient(port);
        QCOMPARE(!udpClient.Challenge().isEmpty(), udp);
        TcpClient tcpClient(port);
        QCOMPARE(tcpClient.LogIn("secret", 4),
                 tcp ? Packet(4, ResponseValue, {}) + Packet(4, AuthResponse, {}) : QByteArray());
    }

    // A server of UDP alone refuses TCP on its number, and keeps the number from any other
    // listener while it runs, so a client that tries TCP first always meets the refusal.
    void holdsItsTcpNumberWithoutListening()
    {
        PracticeServer server({0, "secret", 3, false});
        QVERIFY(server.Start());
        QTcpServer stranger;
        QVERIFY(!stranger.listen(QHostAddress::LocalHost, server.Port()));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.Port());
        QVERIFY(!client.waitForConnected(5000));
        QCOMPARE(client.error(), QAbstractSocket::ConnectionRefusedError);
    }

    // With --login-id-zero a taken login is answered as the test server of the Go module gorcon
    // answers it, with id 0; a refused one still with -1.
    void logsInOverTcp_data()
    {
        QTest::addColumn<QByteArray>("serverPassword");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("loginIdZero");
        QTest::addColumn<qint32>("id");
        QTest::addColumn<QByteArray>("answer");
        const QByteArray refused = Packet(7, ResponseValue, {}) + Packet(-1, AuthResponse, {});
        QTest::newRow("right password") << QByteArray("secret") << QByteArray("secret") << false << 7
                                        << Packet(7, ResponseValue, {}) + Packet(7, AuthResponse, {});
        QTest::newRow("wrong password") << QByteArray("secret") << QByteArray("guess") << false << 7 << refused;
        QTest::newRow("empty password") << QByteArray("secret") << QByteArray() << false << 7 << refused;
        QTest::newRow("none set, none given") << QByteArray() << QByteArray() << false << 7 << refused;
        QTest::newRow("right password, id zero")
            << QByteArray("secret") << QByteArray("secret") << true << 1
            << RealEngine("2027-01/tcp-gorcon-auth-id0/001.bin") + RealEngine("2027-01/tcp-gorcon-auth-id0/002.bin");
        QTest::newRow("wrong password, id zero") << QByteArray("secret") << QByteArray("guess") << true << 28
                                                 << RealEngine("2027-01/tcp-practice-wrong-password/001.bin");
    }
    void logsInOverTcp()
    {
        QFETCH(QByteArray, serverPassword);
        QFETCH(QByteArray, password);
        QFETCH(bool, loginIdZero);
        QFETCH(qint32, id);
        QFETCH(QByteArray, answer);
        PracticeServerOptions options = Options();
        options.password = serverPassword;
        options.loginIdZero = loginIdZero;
        PracticeServer server(options);
        QVERIFY(server.Start());
        TcpClient client(server.Port());
        QCOMPARE(client.LogIn(password, id), answer);
        if (password.isEmpty() || password != serverPassword) {
            QVERIFY(client.ClosedByServer());
            return;
        }
        client.Send(8, ExecCommand, "echo hello");
        const QByteArray output = Packet(8, ResponseValue, "hello \n");
        QCOMPARE(client.Read(output.size()), output);
    }

    // The same commands as over UDP, answered as a Source server answers them, whatever the
    // style of the UDP side.
    void answersCommandsOverTcp_data()
    {
        QTest::addColumn<bool>("xash");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("echo") << false << QByteArray("echo hello") << QByteArray("hello \n");
        QTest::newRow("echo of spaced and quoted words")
            << false << QByteArray("echo  one \"two  three\"") << QByteArray("one two  three \n");
        QTest::newRow("cvar query") << false << QByteArray("sv_gravity") << QByteArray("\"sv_gravity\" is \"800\"\n");
        QTest::newRow("cvar query, xash style")
            << true << QByteArray("sv_gravity") << QByteArray("\"sv_gravity\" is \"800\"\n");
        QTest::newRow("cvar set prints nothing") << false << QByteArray("sv_gravity 100") << QByteArray();
        QTest::newRow("no users command") << false << QByteArray("users") << QByteArray("Unknown command \"users\"\n");
        QTest::newRow("unknown command") << false << QByteArray("frobnicate now")
                                         << QByteArray("Unknown command \"frobnicate\"\n");
        QTest::newRow("unknown command, xash style")
            << true << QByteArray("users") << QByteArray("Unknown command \"users\"\n");
    }
    void answersCommandsOverTcp()
    {
        QFETCH(bool, xash);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, output);
        PracticeServerOptions options = Options();
        options.style = xash ? ServerStyle::Xash : ServerStyle::Rehlds;
        PracticeServer server(options);
        QVERIFY(server.Start());
        TcpClient client(server.Port());
        QCOMPARE(client.LogIn("secret").size(), 28);
        client.Send(20, ExecCommand, command);
        client.Send(21, ResponseValue, {});
        const QByteArray answer = Packet(20, ResponseValue, output) + Mirror(21);
        QCOMPARE(client.Read(answer.size()), answer);
        QCOMPARE(server.AcceptedCommands(), QList<QByteArray>{command});
    }

    // Counter-Strike: Global Offensive's layout; spawning clients count as humans, and with none
    // the server hibernates.
    void showsTheSourceStatusOverTcp_data()
    {
        QTest::addColumn<int>("players");
        QTest::addColumn<int>("bots");
        QTest::addColumn<int>("connecting");
        QTest::addColumn<QByteArray>("status"); // PORT for the server's port

        const QByteArray head = "hostname: Practice Server\n"
                                "version : 1.38.8.1/13881 1575/8853 secure  [G:1:0] \n"
                                "udp/ip  : 127.0.0.1:PORT  (public ip: 127.0.0.1)\n"
                                "os      :  Linux\n"
                                "type    :  community dedicated\n"
                                "map     : de_dust2\n";
        const QByteArray columns = "\n# userid name uniqueid connected ping loss state rate adr\n";
        QTest::newRow("players, a spawning client and bots")
            << 2 << 2 << 1
            << head + "players : 3 humans, 2 bots (64/0 max) (not hibernating)\n" + columns +
                   "#  2 1 \"Alpha\" STEAM_1:0:1000 11:10 20 0 active 786432 127.0.0.1:27005\n"
                   "#  3 2 \"Bravo\" STEAM_1:1:1077 11:11 21 0 active 786432 127.0.0.1:27005\n"
                   "#  4 3 \"Charlie\" STEAM_1:0:1154 00:02 22 0 spawning 786432 127.0.0.1:27005\n"
                   "# 5 \"Alice\" BOT active 64\n"
                   "# 6 \"Bob\" BOT active 64\n"
                   "#end\n";
        QTest::newRow("bots only") << 0 << 1 << 0
                                   << head + "players : 0 humans, 1 bots (64/0 max) (hibernating)\n" + columns +
                                          "# 2 \"Alice\" BOT active 64\n"
                                          "#end\n";
    }
    void showsTheSourceStatusOverTcp()
    {
        QFETCH(int, players);
        QFETCH(int, bots);
        QFETCH(int, connecting);
        QFETCH(QByteArray, status);
        PracticeServer server(Roster(ServerStyle::Rehlds, players, bots, connecting));
        QVERIFY(server.Start());
        TcpClient client(server.Port());
        QCOMPARE(client.LogIn("secret").size(), 28);
        client.Send(3, ExecCommand, "status");
        const QByteArray answer = Packet(3, ResponseValue, status.replace("PORT", QByteArray::number(server.Port())));
        QCOMPARE(client.Read(answer.size()), answer);
    }

    void splitsLongOutputIntoPackets()
    {
        PracticeServer server(Options());
        QVERIFY(server.Start());
        TcpClient client(server.Port());
        QCOMPARE(client.LogIn("secret").size(), 28);
        client.Send(5, ExecCommand, "cvarlist");
        client.Send(6, ResponseValue, {});
        const QByteArray stream = client.Read([](const QByteArray &received) { return received.endsWith(Mirror(6)); });
        QVERIFY(stream.endsWith(Mirror(6)));

        const QList<SourcePacket> output = Packets(stream.chopped(Mirror(6).size()));
        QVERIFY(output.size() >= 3);
        QByteArray text;
        for (const SourcePacket &packet : output) {
            QCOMPARE(packet.id, 5);
            QCOMPARE(packet.type, ResponseValue);
            QVERIFY(packet.body.size() <= 4096);
            if (&packet != &output.last())
                QCOMPARE(packet.body.size(), 4096); // each packet full before the next
            text += packet.body;
        }
        QVERIFY(text.startsWith("cvar list\n--------------\nsv_cvar_0000  "));
        QVERIFY(text.endsWith("\n--------------\n120 total convars/concommands\n"));
        QCOMPARE(text.count('\n'), 124);
    }

    // Until it has logged in, anything but a password closes the connection, as does a packet no
    // client sends.
    void closesTheConnection_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QByteArray>("sent");
        QByteArray small = Packet(5, ExecCommand, "status");
        qToLittleEndian<qint32>(9, small.data());
        QByteArray large = Packet(5, ExecCommand, QByteArray(4097, 'x'));
        QTest::newRow("a command before logging in") << false << Packet(5, ExecCommand, "status");
        QTest::newRow("an empty packet before logging in") << false << Packet(5, ResponseValue, {});
        QTest::newRow("size under 10") << true << small;
        QTest::newRow("body over 4096 bytes") << true << large;
    }
    void closesTheConnection()
    {
        QFETCH(bool, loggedIn);
        QFETCH(QByteArray, sent);
        PracticeServer server(Options());
        QVERIFY(server.Start());
        TcpClient client(server.Port());
        if (loggedIn)
            QCOMPARE(client.LogIn("secret").size(), 28);
        client.socket.write(sent);
        QCOMPARE(client.Read(1), QByteArray());
        QVERIFY(client.ClosedByServer());
        QVERIFY(server.AcceptedCommands().isEmpty());
    }

    // With --keep-open-after-refusal a client may try another password on the connection, and
    // what it sends before logging in goes unanswered; a ban still closes it, after the refusal.
    void keepsTheConnectionOpenAfterARefusal_data()
    {
        QTest::addColumn<int>("banAfter");
        QTest::addColumn<QList<QByteArray>>("sent");
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<bool>("closed");
        const auto refused = [](qint32 id) { return Packet(id, ResponseValue, {}) + Packet(-1, AuthResponse, {}); };
        const auto taken = [](qint32 id) { return Packet(id, ResponseValue, {}) + Packet(id, AuthResponse, {}); };
        const QByteArray hello = Packet(4, ResponseValue, "hello \n");
        QTest::newRow("another login on it is taken")
            << 0
            << QList<QByteArray>{Packet(1, Auth, "guess"), Packet(3, Auth, "secret"),
                                 Packet(4, ExecCommand, "echo hello")}
            << refused(1) + taken(3) + hello << false;
        QTest::newRow("packets before a login go unanswered")
            << 0
            << QList<QByteArray>{Packet(1, ExecCommand, "status"), Packet(2, ResponseValue, {}),
                                 Packet(3, Auth, "secret"), Packet(4, ExecCommand, "echo hello")}
            << taken(3) + hello << false;
        QTest::newRow("and after a refusal")
            << 0
            << QList<QByteArray>{Packet(1, Auth, "guess"), Packet(2, ExecCommand, "status"), Packet(3, Auth, "secret"),
                                 Packet(4, ExecCommand, "echo hello")}
            << refused(1) + taken(3) + hello << false;
        QTest::newRow("the ban closes it after the refusal")
            << 2 << QList<QByteArray>{Packet(1, Auth, "guess"), Packet(2, Auth, "guess"), Packet(3, Auth, "secret")}
            << refused(1) + refused(2) << true;
    }
    void keepsTheConnectionOpenAfterARefusal()
    {
        QFETCH(int, banAfter);
        QFETCH(QList<QByteArray>, sent);
        QFETCH(QByteArray, received);
        QFETCH(bool, closed);
        PracticeServerOptions options = Options();
        options.keepOpenAfterRefusal = true;
        options.banAfter = banAfter;
        PracticeServer server(options);
        QVERIFY(server.Start());
        TcpClient client(server.Port());
        client.socket.write(sent.join());
        QCOMPARE(client.Read(received.size()), received);
        if (closed)
            QVERIFY(client.ClosedByServer());
        QCOMPARE(client.socket.readAll(), QByteArray());
        QCOMPARE(server.AcceptedCommands(), closed ? QList<QByteArray>{} : QList<QByteArray>{"echo hello"});
    }

    // Real servers send the empty response value and the login answer in one write about as often
    // as in two; a client that reads one packet a read sees the two apart.
    void writesTheLoginAnswer_data()
    {
        QTest::addColumn<int>("loginWrites");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QList<QByteArray>>("writes");
        const QByteArray empty = Packet(7, ResponseValue, {});
        QTest::newRow("one write") << 1 << QByteArray("secret")
                                   << QList<QByteArray>{empty + Packet(7, AuthResponse, {})};
        QTest::newRow("two writes") << 2 << QByteArray("secret")
                                    << QList<QByteArray>{empty, Packet(7, AuthResponse, {})};
        QTest::newRow("two writes, refused")
            << 2 << QByteArray("guess") << QList<QByteArray>{empty, Packet(-1, AuthResponse, {})};
    }
    void writesTheLoginAnswer()
    {
        QFETCH(int, loginWrites);
        QFETCH(QByteArray, password);
        QFETCH(QList<QByteArray>, writes);
        PracticeServerOptions options = Options();
        options.tcpLoginWrites = loginWrites;
        PracticeServer server(options);
        QVERIFY(server.Start());
        TcpClient client(server.Port());
        QCOMPARE(client.LogIn(password, 7), writes.join());
        QCOMPARE(server.TcpWrites(), writes);
    }

    // A command, the client's empty packet after it, and another command, in one write: each
    // output in packets of the type asked, type-2 output closed by an empty type-2 packet, and
    // the empty packet sent back unless the mirror is off. All of it goes in one write.
    void endsOutputInTheWaysAsked_data()
    {
        QTest::addColumn<bool>("mirror");
        QTest::addColumn<qint32>("outputType");
        QTest::addColumn<QByteArray>("received");
        const QByteArray one = Packet(2, ResponseValue, "one \n");
        const QByteArray two = Packet(4, ResponseValue, "two \n");
        QTest::newRow("type 0, mirrored") << true << 0 << one + Mirror(3) + two;
        QTest::newRow("type 0, no mirror") << false << 0 << one + two;
        QTest::newRow("type 2, mirrored")
            << true << 2
            << Packet(2, 2, "one \n") + Packet(2, 2, {}) + Mirror(3) + Packet(4, 2, "two \n") + Packet(4, 2, {});
        QTest::newRow("type 2, no mirror")
            << false << 2 << Packet(2, 2, "one \n") + Packet(2, 2, {}) + Packet(4, 2, "two \n") + Packet(4, 2, {});
    }
    void endsOutputInTheWaysAsked()
    {
        QFETCH(bool, mirror);
        QFETCH(qint32, outputType);
        QFETCH(QByteArray, received);
        PracticeServerOptions options = Options();
        options.mirror = mirror;
        options.outputType = outputType;
        PracticeServer server(options);
        QVERIFY(server.Start());
        TcpClient client(server.Port());
        const QByteArray login = client.LogIn("secret");
        QCOMPARE(login.size(), 28);
        client.socket.write(Packet(2, ExecCommand, "echo one") + Packet(3, ResponseValue, {}) +
                            Packet(4, ExecCommand, "echo two"));
        QCOMPARE(client.Read(received.size()), received);
        QTRY_COMPARE(server.AcceptedCommands().size(), 2);
        QCOMPARE(server.TcpWrites().join(), login + received); // nothing more from the server
        QCOMPARE(server.TcpWrites().size(), 2);
    }

    // With --drop-on-empty-packet a type-0 packet closes the connection; a command that came in
    // the same read gets no output (the capture: the console's command and its empty packet in
    // one segment), one answered before it has had its output.
    void dropsTheConnectionAtAnEmptyPacket_data()
    {
        QTest::addColumn<QByteArray>("before"); // sent, and its answer read, first
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("then");
        QTest::newRow("the console's command and empty packet in one segment")
            << QByteArray() << QByteArray()
            << RealEngine("2027-01/tcp-console-to-cuberite/003-sent-list-and-empty-type0.bin");
        QTest::newRow("an empty packet after the output")
            << Packet(5, ExecCommand, "echo hello") << Packet(5, ResponseValue, "hello \n")
            << Packet(6, ResponseValue, {});
        QTest::newRow("a type-0 packet with a body")
            << Packet(5, ExecCommand, "echo hello") << Packet(5, ResponseValue, "hello \n")
            << Packet(6, ResponseValue, "x");
    }
    void dropsTheConnectionAtAnEmptyPacket()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, then);
        PracticeServerOptions options = Options();
        options.dropOnEmptyPacket = true;
        PracticeServer server(options);
        QVERIFY(server.Start());
        TcpClient client(server.Port());
        QCOMPARE(client.LogIn("secret").size(), 28);
        client.socket.write(before);
        QCOMPARE(client.Read(answer.size()), answer);
        client.socket.write(then);
        QCOMPARE(client.Read(1), QByteArray());
        QVERIFY(client.ClosedByServer());
    }

    // With an output gap the packets of a long output after the first come one a gap, on the
    // clock; what the client asked for after it waits behind, and goes with the last packet.
    void spreadsOutputOverTheGap_data()
    {
        QTest::addColumn<bool>("mirror");
        QTest::addColumn<qint32>("outputType");
        QTest::addColumn<QByteArray>("tail"); // after the last output packet, in its write
        QTest::newRow("type 0, mirrored") << true << 0 << Mirror(6) + Packet(7, ResponseValue, "hello \n");
        QTest::newRow("type 2, no mirror")
            << false << 2 << Packet(5, 2, {}) + Packet(7, 2, "hello \n") + Packet(7, 2, {});
    }
    void spreadsOutputOverTheGap()
    {
        QFETCH(bool, mirror);
        QFETCH(qint32, outputType);
        QFETCH(QByteArray, tail);
        ManualClock clock;
        PracticeServerOptions options = Options();
        options.mirror = mirror;
        options.outputType = outputType;
        options.outputGapMs = 250;
        PracticeServer server(options);
        QVERIFY(server.Start());
        TcpClient client(server.Port());
        QCOMPARE(client.LogIn("secret").size(), 28);
        client.socket.write(Packet(5, ExecCommand, "cvarlist") + Packet(6, ResponseValue, {}) +
                            Packet(7, ExecCommand, "echo hello"));
        QTRY_COMPARE(server.AcceptedCommands().size(), 2);

        QList<QByteArray> writes = server.TcpWrites();
        QCOMPARE(writes.size(), 2); // the login, the first packet
        while (clock.Waiting() > 0) {
            clock.Advance(249);
            QCOMPARE(server.TcpWrites().size(), writes.size());
            clock.Advance(1);
            QCOMPARE(server.TcpWrites().size(), writes.size() + 1);
            writes = server.TcpWrites();
        }
        QVERIFY(writes.size() >= 4);
        QVERIFY(writes.last().endsWith(tail));
        writes.last().chop(tail.size());
        QByteArray text;
        for (const QByteArray &write : writes.sliced(1)) {
            const QList<SourcePacket> packets = Packets(write);
            QCOMPARE(packets.size(), 1);
            QCOMPARE(packets.first().id, 5);
            QCOMPARE(packets.first().type, outputType);
            text += packets.first().body;
        }
        QVERIFY(text.startsWith("cvar list\n"));
        QVERIFY(text.endsWith("\n120 total convars/concommands\n"));
        const QByteArray stream = server.TcpWrites().sliced(1).join();
        QCOMPARE(client.Read(stream.size()), stream);
    }

    // With --ban-after N, the Nth wrong password from an address within 30 seconds, over UDP and
    // TCP together, bans it for the run: from then on every datagram from it is answered with
    // the ban, the challenge request and a command with the right password too, and every TCP
    // connection from it is closed as it comes. Only a wrong password with the right challenge
    // counts; a stale challenge says nothing of the password.
    void bansAnAddressAfterWrongPasswords_data()
    {
        QTest::addColumn<int>("banAfter");
        QTest::addColumn<QByteArray>("password"); // the server's
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<bool>("banned");
        const int udp = WrongOverUdp;
        const int tcp = WrongOverTcp;
        const int stale = StaleChallenge;
        const int right = RightOverUdp;
        QTest::newRow("N - 1 wrong and a right one")
            << 3 << QByteArray("secret") << QList<int>{udp, tcp, right} << false;
        QTest::newRow("N over UDP") << 3 << QByteArray("secret") << QList<int>{udp, udp, udp} << true;
        QTest::newRow("N over TCP") << 3 << QByteArray("secret") << QList<int>{tcp, tcp, tcp} << true;
        QTest::newRow("UDP and TCP add up") << 3 << QByteArray("secret") << QList<int>{tcp, udp, right, tcp} << true;
        QTest::newRow("N, the first 30 s before the last")
            << 3 << QByteArray("secret") << QList<int>{udp, Wait30s, udp, tcp} << true;
        QTest::newRow("N over more than 30 s")
            << 3 << QByteArray("secret") << QList<int>{udp, WaitPast30s, udp, tcp} << false;
        QTest::newRow("N more once the first is past 30 s")
            << 3 << QByteArray("secret") << QList<int>{udp, WaitPast30s, udp, tcp, tcp} << true;
        // The first before the address has a challenge, the others with a wrong number.
        QTest::newRow("stale challenges do not count")
            << 3 << QByteArray("secret") << QList<int>{stale, stale, stale, udp, tcp} << false;
        QTest::newRow("the server has no password") << 3 << QByteArray() << QList<int>{udp, udp, tcp, tcp} << false;
        QTest::newRow("off by default") << 0 << QByteArray("secret")
                                        << QList<int>{udp, tcp, udp, tcp, udp, tcp, udp, tcp, udp, tcp} << false;
    }
    void bansAnAddressAfterWrongPasswords()
    {
        QFETCH(int, banAfter);
        QFETCH(QByteArray, password);
        QFETCH(QList<int>, steps);
        QFETCH(bool, banned);
        ManualClock clock;
        PracticeServerOptions options = Options();
        options.banAfter = banAfter;
        options.password = password;
        PracticeServer server(options);
        QVERIFY(server.Start());
        Client udpClient(server.Port());
        const auto challenge = [&] {
            if (server.ChallengeFor(QHostAddress::LocalHost) == 0)
                udpClient.AskFor(Prefix + "challenge rcon", 1);
            return QByteArray::number(server.ChallengeFor(QHostAddress::LocalHost));
        };
        const QList<QByteArray> udpRefusal{
            Fixture(password.isEmpty() ? QStringLiteral("no-password-set.bin") : QStringLiteral("bad-password.bin"))};
        for (const int step : steps) {
            switch (step) {
            case WrongOverUdp:
                QCOMPARE(udpClient.AskFor(BuildCommandPacket(challenge(), "guess", "status"), 1), udpRefusal);
                break;
            case RightOverUdp:
                QCOMPARE(udpClient.AskFor(BuildCommandPacket(challenge(), password, "echo hello"), 1),
                         QList<QByteArray>{RealEngine("rehlds-echo-hello-1.bin")});
                break;
            case WrongOverTcp: {
                TcpClient tcpClient(server.Port());
                QCOMPARE(tcpClient.LogIn("guess"), Packet(1, ResponseValue, {}) + Packet(-1, AuthResponse, {}));
                QVERIFY(tcpClient.ClosedByServer());
                break;
            }
            case StaleChallenge: {
                const QList<QByteArray> refusal = server.ChallengeFor(QHostAddress::LocalHost) == 0
                                                      ? QList<QByteArray>{RealEngine("rehlds-badchallenge-1.bin")}
                                                      : QList<QByteArray>{Fixture(QStringLiteral("bad-challenge.bin")),
                                                                          Fixture(QStringLiteral("bad-password.bin"))};
                QCOMPARE(udpClient.AskFor(BuildCommandPacket("12345", "guess", "status"), refusal.size()), refusal);
                challenge();
                break;
            }
            case Wait30s:
                clock.Advance(30000);
                break;
            case WaitPast30s:
                clock.Advance(30001);
                break;
            }
        }

        const QByteArray ban = RealEngine("2027-01/rehlds-banned-after-wrong-polls/001.bin");
        const QList<QByteArray> challengeAnswer = udpClient.Ask(Prefix + "challenge rcon");
        QCOMPARE(challengeAnswer.size(), 1);
        QCOMPARE(challengeAnswer.first() == ban, banned);
        const QList<QByteArray> commandAnswer = udpClient.Ask(BuildCommandPacket(challenge(), password, "echo hello"));
        QCOMPARE(commandAnswer.size(), 1);
        QCOMPARE(commandAnswer.first() == ban, banned);
        TcpClient tcpClient(server.Port());
        QCOMPARE(tcpClient.LogIn(password).isEmpty(), banned);
        if (banned)
            QVERIFY(tcpClient.ClosedByServer());
    }

    // Each engine answers a banned address in its own print framing; ReHLDS ends the datagram
    // with one NUL, where its command output ends with two.
    void answersABannedAddressInItsEnginesWays_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("printHeader");
        QTest::addColumn<QByteArray>("ban");
        const QByteArray text = "You have been banned from this server.\n";
        QTest::newRow("rehlds") << int(ServerStyle::Rehlds) << false
                                << RealEngine("2027-01/rehlds-banned-after-wrong-polls/001.bin");
        QTest::newRow("rehlds, print header") << int(ServerStyle::Rehlds) << true << XashPrint + text + '\0';
        QTest::newRow("xash") << int(ServerStyle::Xash) << false << XashPrint + text;
    }
    void answersABannedAddressInItsEnginesWays()
    {
        QFETCH(int, style);
        QFETCH(bool, printHeader);
        QFETCH(QByteArray, ban);
        PracticeServerOptions options = Options(3, printHeader);
        options.style = ServerStyle(style);
        options.banAfter = 1;
        PracticeServer server(options);
        QVERIFY(server.Start());
        TcpClient tcpClient(server.Port());
        QCOMPARE(tcpClient.LogIn("guess").size(), 28);
        QVERIFY(tcpClient.ClosedByServer());
        Client client(server.Port());
        QCOMPARE(client.Ask(Prefix + "challenge rcon"), QList<QByteArray>{ban});
        QCOMPARE(client.Ask(BuildCommandPacket("", "secret", "echo hello")), QList<QByteArray>{ban});
        QVERIFY(server.AcceptedCommands().isEmpty());
    }

    void printHeaderStyle()
    {
        PracticeServer server(Options(3, true));
        QVERIFY(server.Start());
        Client client(server.Port());
        QCOMPARE(client.Ask(BuildCommandPacket(client.Challenge(), "secret", "echo hello")),
                 QList<QByteArray>{Prefix + "print\nhello \n" + '\0' + '\0'});
    }
};

QTEST_GUILESS_MAIN(TestPracticeServer)
#include "test_practiceserver.moc"
