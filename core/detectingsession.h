#pragma once

#include "challengesession.h"
#include "sourcesession.h"

#include <functional>

// The session both programs use: it finds by itself which remote console the server speaks.
// Open sends the UDP challenge and opens a TCP connection at once; a server that answers the
// password over TCP is a Source server for this session, and the UDP side ends. A connection
// refused or closed before the password was answered, or no answer within FindingMs (within
// ChallengeAnsweredMs of the challenge's answer), leaves the session on UDP, as a GoldSrc server.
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

    DetectingSession(const QString &endpointName, QObject *parent = nullptr);

    OpenResult Open(const QString &host, quint16 port, const QByteArray &password) override;
    void Send(QByteArray command, QByteArray password) override;
    void Close() override;
    bool IsOpen() const override;
    bool HasOpened() const override { return m_udp.HasOpened(); }
    QString ServerName() const override { return m_udp.ServerName(); }
    void SetSilenceSeconds(int seconds) override;
    void SetRepliesPerBatch(int replies) override { m_udp.SetRepliesPerBatch(replies); }

private:
    enum class Protocol { Finding, Udp, Tcp };
    void Decide(Protocol protocol);
    void Relay(RemoteSession &from, Protocol when);

    ChallengeSession m_udp;
    SourceSession m_tcp;
    Protocol m_protocol = Protocol::Finding;
    ClockTimer m_finding;
    QList<std::pair<QByteArray, QByteArray>> m_held; // command, password
    QList<std::function<void()>> m_heldFromUdp;      // what the UDP side said while finding
};
