#include "detectingsession.h"

RemoteSession *NewRemoteSession(const QString &endpointName, QObject *parent)
{
    return new DetectingSession(endpointName, parent);
}

DetectingSession::DetectingSession(const QString &endpointName, QObject *parent)
    : RemoteSession(parent), m_udp(endpointName, this), m_tcp(this)
{
    m_finding.setSingleShot(true);
    m_finding.setInterval(FindingMs);
    connect(&m_finding, &QTimer::timeout, this, [this] { Decide(Protocol::Udp); });
    connect(&m_tcp, &SourceSession::AuthAnswered, this, [this](bool accepted) {
        // Commands held for a password the server refused would only try it again: none is run.
        if (!accepted && m_protocol == Protocol::Finding)
            m_held.clear();
        Decide(Protocol::Tcp);
    });
    connect(&m_tcp, &SourceSession::Unreachable, this, [this] {
        if (m_protocol == Protocol::Finding)
            Decide(Protocol::Udp);
    });
    Forward(m_udp, Protocol::Udp);
    Forward(m_tcp, Protocol::Tcp);
}

// What the side in use says is the session's word; while the protocol is not known yet, the
// UDP side speaks (the challenge's answer shows at once, as it always did).
void DetectingSession::Forward(RemoteSession &from, Protocol when)
{
    const auto speaks = [this, when] {
        return m_protocol == when || (m_protocol == Protocol::Finding && when == Protocol::Udp);
    };
    connect(&from, &RemoteSession::ReplyText, this, [this, speaks](const QByteArray &text, bool begins) {
        if (speaks())
            emit ReplyText(text, begins);
    });
    connect(&from, &RemoteSession::ReplyComplete, this, [this, speaks](const QByteArray &text) {
        if (speaks())
            emit ReplyComplete(text);
    });
    connect(&from, &RemoteSession::Refused, this, [this, speaks](const QByteArray &words) {
        if (speaks())
            emit Refused(words);
    });
    connect(&from, &RemoteSession::ChallengeRenewed, this, [this, speaks](const QByteArray &words) {
        if (speaks())
            emit ChallengeRenewed(words);
    });
    connect(&from, &RemoteSession::Silent, this, [this, speaks](Silence after) {
        if (speaks())
            emit Silent(after);
    });
    connect(&from, &RemoteSession::RepliesHandled, this, [this, speaks] {
        if (speaks())
            emit RepliesHandled();
    });
    connect(&from, &RemoteSession::Said, this, [this, speaks](const QString &line) {
        if (speaks())
            emit Said(line);
    });
    connect(&from, &RemoteSession::Closed, this, [this, speaks](const QString &why) {
        if (speaks())
            emit Closed(why);
    });
}

RemoteSession::OpenResult DetectingSession::Open(const QString &host, quint16 port, const QByteArray &password)
{
    m_protocol = Protocol::Finding;
    m_held.clear();
    m_tcp.Close();
    const OpenResult opened = m_udp.Open(host, port, password);
    if (opened != OpenResult::Opened)
        return opened;
    if (m_tcp.Open(host, port, password) != OpenResult::Opened)
        Decide(Protocol::Udp);
    else if (m_protocol == Protocol::Finding)
        m_finding.start();
    return opened;
}

void DetectingSession::Send(QByteArray command, QByteArray password)
{
    switch (m_protocol) {
    case Protocol::Finding:
        m_held.append({command, password});
        return;
    case Protocol::Udp:
        return m_udp.Send(command, password);
    case Protocol::Tcp:
        return m_tcp.Send(command, password);
    }
}

void DetectingSession::Close()
{
    m_finding.stop();
    m_held.clear();
    m_udp.Close();
    m_tcp.Close();
}

bool DetectingSession::IsOpen() const
{
    switch (m_protocol) {
    case Protocol::Finding:
        return m_udp.IsOpen() || m_tcp.IsOpen();
    case Protocol::Udp:
        return m_udp.IsOpen();
    case Protocol::Tcp:
        return m_tcp.IsOpen();
    }
    return false;
}

void DetectingSession::SetSilenceSeconds(int seconds)
{
    m_udp.SetSilenceSeconds(seconds);
    m_tcp.SetSilenceSeconds(seconds);
}

void DetectingSession::Decide(Protocol protocol)
{
    if (m_protocol != Protocol::Finding)
        return;
    m_finding.stop();
    m_protocol = protocol;
    if (protocol == Protocol::Tcp) {
        m_udp.Close();
        emit Said(
            QStringLiteral("%1 answers over TCP, as Source servers do: this session uses TCP.").arg(ServerName()));
    } else {
        // The usual case, a GoldSrc server, goes unsaid: the challenge's answer shows it already.
        m_tcp.Close();
    }
    for (auto &[command, password] : std::exchange(m_held, {}))
        Send(command, password);
}
