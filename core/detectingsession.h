#pragma once

#include "challengesession.h"
#include "hostlookup.h"
#include "serverprotocols.h"
#include "sourcesession.h"

#include <utility>

// The session both programs use: it finds by itself which remote console the server speaks.
// Open looks a name up first, without blocking; what is sent meanwhile waits. Then it sends the
// UDP challenge and opens a TCP connection at once, but sends the password over TCP only when
// the challenge has gone unanswered for a while (LoginWaitMs, and at least LoginWaitRoundTrips
// times what the connection took to be made): an answer to the challenge is a GoldSrc server's,
// and the TCP connection closes without a login, so the password never reaches a program that
// listens on a GoldSrc server's TCP port. A server that answers the password over TCP is a
// Source server for this session, and the UDP side ends. A connection refused, or no answer
// within FindingMs (within ChallengeAnsweredMs of the challenge's answer), leaves the session on
// UDP. A connection taken and closed before the password was answered is what a Source server
// does to an address it has banned: unless UDP answers within FindingMs, the session ends with
// that said.
// Which protocol a server spoke is kept for the program's run (ServerProtocols): a session with
// it goes straight there. A silence before the server spoke, or a TCP connection that fails,
// finds out again. A session that uses TCP says so in one line, before anything the server said.
class DetectingSession : public RemoteSession
{
    Q_OBJECT

public:
    static constexpr int FindingMs = 1500;
    // How long TCP still has once the UDP challenge is answered after the password went.
    static constexpr int ChallengeAnsweredMs = 200;
    // The challenge's answer is waited for this long from Open before the password goes over TCP.
    static constexpr int LoginWaitMs = 250;
    // ... and at least this many times what the TCP connection took: the round trip to the server.
    static constexpr int LoginWaitRoundTrips = 3;
    // A lookup that takes longer than this is said.
    static constexpr int LookupNoteMs = 300;

    // protocols: the store of the protocols servers spoke; the run's unless given.
    DetectingSession(const QString &endpointName, ReplyReading reading, QObject *parent = nullptr,
                     ServerProtocols *protocols = nullptr);

    OpenResult Open(const QString &host, quint16 port, const QString &password) override;
    SendResult Send(QString command, QString password) override;
    SendResult CheckPassword(const QString &password) const override;
    void Close() override;
    bool IsOpen() const override;
    bool HasOpened() const override { return m_opened; }
    bool AwaitsReply() const override;
    bool LookingUp() const override { return m_lookup.Pending(); }
    // The protocol this session found the server speaks, once it has.
    std::optional<ConsoleProtocol> Speaking() const;
    QString ServerName() const override { return m_serverName; }
    void SetSilenceSeconds(int seconds) override;
    // Guessed UDP, the challenge's answer settles it at once; guessed TCP, the challenge's answer
    // leaves TCP its whole time. Either way a server that answers the other way is still heard.
    // The protocol a saved server last spoke, for the next Open: taken as the run's store's
    // knowledge is, where the store knows nothing of the server.
    void GuessProtocol(RconProtocol guess) override { m_guess = guess; }

private:
    enum class Protocol { Finding, Udp, Tcp };
    // One signal of a side, to be said as the session's own: at once from the side in use, or,
    // from the UDP side while the protocol is not known yet, once it is known to be UDP.
    struct SideSignal {
        enum class Kind {
            ReplyText,
            ReplyBatchEnded,
            ReplyComplete,
            Refused,
            ChallengeRenewed,
            Silent,
            NotSent,
            Note,
            Closed
        };
        SideSignal(Kind kind, QByteArray bytes = {}, QString line = {}, bool beginsReply = false,
                   Silence after = Silence::Challenge)
            : kind(kind), bytes(std::move(bytes)), line(std::move(line)), beginsReply(beginsReply), after(after)
        {
        }
        Kind kind;
        QByteArray bytes; // the text
        QString line;     // the note, why a command was not sent, or why the server closed
        bool beginsReply;
        Silence after;
        ServerRefusal refusal = {};
    };
    OpenResult OpenAt(const QHostAddress &address);
    bool OpenUdp();
    bool FindOutOverUdp();
    void Found(const QHostAddress &address);
    void NotFound(OpenResult result, const QString &why);
    void TcpConnected();
    void SendLogin();
    void UdpAnswered();
    void Decide(Protocol protocol);
    void TcpUnreachable(const QString &why, SourceSession::Unreached how);
    void FindingRanOut();
    void Relay(RemoteSession &from, Protocol when);
    void Take(const SideSignal &signal, Protocol when);
    void Say(const SideSignal &signal);

    ChallengeSession m_udp;
    SourceSession m_tcp;
    ServerProtocols &m_protocols;
    ServerLookup m_lookup;
    ClockTimer m_lookupNote;
    Protocol m_protocol = Protocol::Finding;
    ClockTimer m_finding;
    ClockTimer m_loginWait;
    QList<std::pair<QString, QString>> m_held; // command, password: encoded once the server's kind is known
    QList<SideSignal> m_heldFromUdp;           // what the UDP side said while finding
    // Of the last Open: the server as given, and what the session goes on with.
    QString m_host;
    QString m_serverName;
    quint16 m_port = 0;
    QString m_password;
    QHostAddress m_address;
    bool m_opened = false;
    qint64 m_openedMs = 0;                  // when the challenge and the TCP connection went
    bool m_udpOpened = false;               // the challenge went in this session
    bool m_loginSent = false;               // the password went over TCP in this session
    std::optional<ConsoleProtocol> m_known; // what the store said at Open
    bool m_udpAnswered = false;             // the UDP side has heard from the server since Open
    // Why the TCP side ended when the server took the connection and closed it unanswered.
    QString m_tcpClosedUnanswered;
    // Nothing answered over TCP: refused, unreachable, or silent. A silence of the challenge then
    // means nothing answers at all.
    bool m_tcpAnsweredNothing = false;
    bool m_nowhereSaid = false;
    RconProtocol m_guess = RconProtocol::Unknown;
    quint64 m_generation = 0; // counts Open and Close, so that an Open a Close overtook stops there
};
