#pragma once

#include "challengesession.h"
#include "sourcesession.h"

#include <utility>

// The session both programs use: it finds by itself which remote console the server speaks.
// Open sends the UDP challenge and opens a TCP connection at once; a server that answers the
// password over TCP is a Source server for this session, and the UDP side ends. A connection
// refused, or no answer within FindingMs (within ChallengeAnsweredMs of the challenge's answer),
// leaves the session on UDP, as a GoldSrc server. A connection taken and closed before the
// password was answered is what a Source server does to an address it has banned: unless UDP
// answers within FindingMs, the session ends with that said.
// Commands sent while it is finding out wait for the answer; on a network that refuses TCP at
// once, or where the server answers the challenge, not noticeably. Once found, the protocol is
// said in one line, before anything the server said meanwhile.
class DetectingSession : public RemoteSession
{
    Q_OBJECT

public:
    static constexpr int FindingMs = 1500;
    // How long TCP still has once the UDP challenge is answered.
    static constexpr int ChallengeAnsweredMs = 200;

    DetectingSession(const QString &endpointName, ReplyReading reading, QObject *parent = nullptr);

    OpenResult Open(const QString &host, quint16 port, const QString &password) override;
    SendResult Send(QString command, QString password) override;
    SendResult CheckPassword(const QString &password) const override;
    void Close() override;
    bool IsOpen() const override;
    bool HasOpened() const override { return m_udp.HasOpened(); }
    bool AwaitsReply() const override;
    QString ServerName() const override { return m_udp.ServerName(); }
    void SetSilenceSeconds(int seconds) override;
    // Guessed UDP, the challenge's answer settles it at once; guessed TCP, the challenge's answer
    // leaves TCP its whole time. Either way a server that answers the other way is still heard.
    void GuessProtocol(RconProtocol guess) override { m_guess = guess; }

private:
    enum class Protocol { Finding, Udp, Tcp };
    // One signal of a side, to be said as the session's own: at once from the side in use, or,
    // from the UDP side while the protocol is not known yet, after the line that names it.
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
    void Decide(Protocol protocol);
    void TcpUnreachable(const QString &why, SourceSession::Unreached how);
    void FindingRanOut();
    void Relay(RemoteSession &from, Protocol when);
    void Take(const SideSignal &signal, Protocol when);
    void Say(const SideSignal &signal);

    ChallengeSession m_udp;
    SourceSession m_tcp;
    Protocol m_protocol = Protocol::Finding;
    ClockTimer m_finding;
    QList<std::pair<QString, QString>> m_held; // command, password: encoded once the server's kind is known
    QList<SideSignal> m_heldFromUdp;           // what the UDP side said while finding
    bool m_udpAnswered = false;                // the UDP side has heard from the server since Open
    // Why the TCP side ended when the server took the connection and closed it unanswered.
    QString m_tcpClosedUnanswered;
    // Nothing answered over TCP: refused, unreachable, or silent. A silence of the challenge then
    // means nothing answers at all.
    bool m_tcpAnsweredNothing = false;
    bool m_nowhereSaid = false;
    RconProtocol m_guess = RconProtocol::Unknown;
    quint64 m_generation = 0; // counts Open and Close, so that an Open a Close overtook stops there
};
