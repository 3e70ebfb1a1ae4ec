#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <memory>

// The engine whose ways the practice server follows.
enum class ServerStyle {
    Rehlds, // challenges, 'l' print datagrams, output flushed every 1399 characters
    Xash,   // Xash3D FWGS: no challenge, one "print" datagram per line, a header-only one at the end
};

// Which remote-console protocols the practice server speaks, both on the one port number.
enum class ServerProtocol {
    Udp, // the challenge protocol of GoldSrc servers, in the ways of its ServerStyle
    Tcp, // the TCP protocol of Source servers
    Both,
};

// A small stand-in for a dedicated server: it answers challenge requests and remote-console
// commands on 127.0.0.1 in the byte layouts a real server uses.
struct PracticeServerOptions {
    quint16 port = 0; // 0: the system picks one
    QByteArray password;
    int players = 3;
    bool printHeader = false; // rehlds style; false: replies open with 'l', as real servers do; true: "print" LF
    ServerStyle style = ServerStyle::Rehlds;
    bool echoUnknown = false; // rehlds style: "Unknown command: <name>" instead of the empty answer
    int bots = 0;             // status lists them, users never does
    int connecting = 0;       // still connecting: users and the xash status list them, the rehlds status counts them
    int restartAfter = 0;     // after this many accepted commands every challenge is forgotten; 0: never
    // UDP alone unless asked, as a GoldSrc server; the command line asks for both unless told.
    ServerProtocol protocol = ServerProtocol::Udp;
    // After this many wrong passwords from one address within 30 seconds, over UDP and TCP
    // together, the address is banned for the rest of the run, as ReHLDS bans after five; 0: never.
    int banAfter = 0;
    bool loginIdZero = false;          // over TCP a taken login is answered with id 0, not the request's
    bool keepOpenAfterRefusal = false; // over TCP a wrong password leaves the connection open for another
    // The ways real servers of the same TCP packet format differ in.
    int tcpLoginWrites = 1;         // 1: the empty response value and the login answer in one write; 2: one write each
    bool mirror = true;             // the client's empty response value is answered with the engine's mirror
    qint32 outputType = 0;          // the type of output packets; with 2, each output ends with an empty type-2 packet
    bool dropOnEmptyPacket = false; // a type-0 packet from the client closes the connection
    int outputGapMs = 0;            // > 0: a command's output packets go out one every so many milliseconds
    // > 0: a taken login's answer goes out this long after the empty response value before it, for
    // clients that lose a packet that arrives together with the one they read.
    int loginAnswerGapMs = 0;
};

class ClockTimer;
struct ChallengeWays;
struct EngineDescription;
struct EngineOutput;
struct PracticeRoster;
struct SourceWays;

// It plays one engine over UDP, the one its style names, and a Source server over TCP; what each
// engine sends is that engine's description (practiceengine.h).
class PracticeServer : public QObject
{
    Q_OBJECT

public:
    explicit PracticeServer(PracticeServerOptions options, QObject *parent = nullptr);
    ~PracticeServer() override;

    bool Start();
    // Why Start failed.
    QAbstractSocket::SocketError StartError() const { return m_startError; }
    QString StartErrorText() const { return m_startErrorText; }
    // The port number it listens on, the same for UDP and TCP.
    quint16 Port() const;
    void SetPlayers(int players) { m_options.players = players; }

    // The challenge number handed to a client address (0 before it asked for one, or since a restart).
    quint32 ChallengeFor(const QHostAddress &client) const;
    // The commands accepted so far (right challenge and password, or over TCP from a connection
    // that logged in), in arrival order.
    QList<QByteArray> AcceptedCommands() const { return m_accepted; }
    // Who is on the server and its ban lists, as kick, banid, addip, writeid, writeip and say
    // left them, over UDP and TCP alike.
    const PracticeRoster &Roster() const { return *m_roster; }
    // Every datagram received, as it arrived.
    QList<QByteArray> ReceivedDatagrams() const { return m_received; }
    // The password of every TCP login received, in arrival order.
    QList<QByteArray> ReceivedLogins() const { return m_logins; }
    // Every write to a TCP connection, all connections together, in order: what went to the
    // system at once, flushed before the next.
    QList<QByteArray> TcpWrites() const { return m_tcpWrites; }

signals:
    void DatagramReceived(const QByteArray &datagram);

private:
    // A packet waiting for its turn, behind output spread over time.
    struct QueuedPacket {
        QByteArray packet;
        bool afterGap; // goes out an output gap after the one before it; otherwise with it
    };
    struct SourceConnection {
        QByteArray received; // the start of a packet not yet whole
        bool loggedIn = false;
        QByteArray unwritten;       // what goes out in the next write
        QList<QueuedPacket> queued; // behind the gap; the first waits for it
        ClockTimer *gap = nullptr;  // the socket's child
    };

    bool Listen(quint16 port);
    bool Failed(QAbstractSocket::SocketError error, const QString &text);
    EngineOutput Run(const EngineDescription &engine, const QByteArray &command);
    const ChallengeWays &UdpWays() const;
    const SourceWays &TcpWays() const;
    void ReadPendingDatagrams();
    void Answer(const QByteArray &datagram, const QHostAddress &client, quint16 clientPort);
    void AnswerChallengeRequest(const QHostAddress &client, quint16 clientPort);
    void AnswerCommand(const QByteArray &request, const QHostAddress &client, quint16 clientPort);
    void SendOutput(const EngineOutput &output, const QHostAddress &client, quint16 clientPort);
    void SendPrint(const QByteArray &text, const QHostAddress &client, quint16 clientPort);
    void Send(const QByteArray &datagram, const QHostAddress &client, quint16 clientPort);
    void Restart();
    void AcceptConnections();
    void ReadPackets(QTcpSocket *socket);
    void AnswerPacket(QTcpSocket *socket, SourceConnection &connection, qint32 id, qint32 type, const QByteArray &body);
    void LogIn(QTcpSocket *socket, SourceConnection &connection, qint32 id, const QByteArray &password);
    void SendPacket(SourceConnection &connection, const QByteArray &packet, bool afterGap = false);
    void SendAfterGap(QTcpSocket *socket);
    void Write(QTcpSocket *socket, SourceConnection &connection);
    void Close(QTcpSocket *socket, SourceConnection &connection);
    bool Banned(const QHostAddress &client) const;
    void CountWrongPassword(const QHostAddress &client);

    PracticeServerOptions m_options;
    std::unique_ptr<const EngineDescription> m_udpEngine;
    std::unique_ptr<const EngineDescription> m_tcpEngine;
    std::unique_ptr<PracticeRoster> m_roster;
    QUdpSocket m_socket;
    QTcpSocket m_heldTcpPort; // UDP alone: the TCP port of the same number, held without listening
    // Before the server that holds the sockets: as they go, they take themselves out of here.
    QHash<QTcpSocket *, SourceConnection> m_connections;
    QTcpServer m_tcpServer;
    // By address: when its wrong passwords of the last 30 seconds came, on the project's clock.
    QHash<QString, QList<qint64>> m_wrongPasswordTimes;
    QSet<QString> m_banned; // for the rest of the run
    QAbstractSocket::SocketError m_startError = QAbstractSocket::UnknownSocketError;
    QString m_startErrorText;
    size_t m_secret = 0; // the challenge numbers of one run derive from it
    QHash<QString, quint32> m_challenges;
    QList<std::pair<QByteArray, QByteArray>> m_cvars;
    QList<QByteArray> m_accepted;
    QList<QByteArray> m_received;
    QList<QByteArray> m_logins;
    QList<QByteArray> m_tcpWrites;
    int m_acceptedSinceRestart = 0;
    qint32 m_splitSequence = 1000;
};

// Binds the UDP socket to the port on 127.0.0.1 (0: one the system picks) and holds the TCP port
// of the same number without listening on it: a TCP connection there is refused, as a server
// without TCP refuses it, and no other program on the machine can listen there meanwhile, so a
// client that tries TCP first always meets the refusal. With port 0, numbers are picked until
// both are free; a given port whose TCP number is taken is bound all the same, without the hold.
bool BindUdpHoldingTcp(QUdpSocket &udp, QTcpSocket &heldTcp, quint16 port);

// The text a ReHLDS-style server prints for `users` and `status`. Bots and connecting clients
// take the slots after the players; users lists the connecting ones, never bots; status lists
// bots and counts everyone.
// Clients in gone (numbered as PracticeRoster numbers them) have left both lists.
QByteArray PracticeUsersText(int players, int connecting = 0, const QSet<int> &gone = {});
QByteArray PracticeStatusText(int players, quint16 port, int bots = 0, int connecting = 0, const QSet<int> &gone = {});
// The status a Source server (Counter-Strike: Global Offensive) prints over TCP: players, then
// clients still spawning, then bots, each in the row layout of its kind.
QByteArray PracticeSourceStatusText(int players, quint16 port, int bots = 0, int connecting = 0,
                                    const QSet<int> &gone = {});
// Splits text into the print datagrams a server sends: a new one whenever the text would pass
// 1399 characters, wherever that falls, in the middle of a line too.
QList<QByteArray> SplitIntoPrintTexts(const QByteArray &text, qsizetype firstLimit = 1399);
