#include "detectingsession.h"

#include <utility>

DetectingSession::DetectingSession(const QString &endpointName, ReplyReading reading, QObject *parent)
    : RemoteSession(parent), m_udp(endpointName, reading, this), m_tcp(reading, this)
{
    m_finding.setSingleShot(true);
    m_finding.setInterval(FindingMs);
    connect(&m_finding, &ClockTimer::timeout, this, &DetectingSession::FindingRanOut);
    connect(&m_tcp, &SourceSession::AuthAnswered, this, [this](bool accepted) {
        // Commands held for a password the server refused would only try it again: none is run.
        if (!accepted && m_protocol == Protocol::Finding)
            m_held.clear();
        Decide(Protocol::Tcp);
    });
    connect(&m_tcp, &SourceSession::Unreachable, this, &DetectingSession::TcpUnreachable);
    // A server that answers the challenge is a GoldSrc server, unless its TCP side answers the
    // password soon after: where TCP is dropped unanswered, commands need not wait the whole time.
    connect(&m_udp, &ChallengeSession::Answered, this, [this] {
        m_udpAnswered = true;
        if (m_protocol != Protocol::Finding)
            return;
        if (!m_tcpClosedUnanswered.isEmpty() || m_guess == RconProtocol::Udp)
            return Decide(Protocol::Udp);
        if (m_guess != RconProtocol::Tcp && m_finding.remainingTime() > ChallengeAnsweredMs)
            m_finding.start(ChallengeAnsweredMs);
    });
    Relay(m_udp, Protocol::Udp);
    Relay(m_tcp, Protocol::Tcp);
    // Taken over TCP only once TCP is the protocol: the login answer decides it first.
    connect(&m_udp, &RemoteSession::PasswordTaken, this, [this](const QString &password) {
        if (m_protocol == Protocol::Udp)
            emit PasswordTaken(password);
    });
    connect(&m_tcp, &RemoteSession::PasswordTaken, this, [this](const QString &password) {
        if (m_protocol == Protocol::Tcp)
            emit PasswordTaken(password);
    });
}

// What the side in use says is the session's word. While the protocol is not known yet, what
// the UDP side says waits: it follows the line that names the protocol, or goes with the UDP side.
void DetectingSession::Relay(RemoteSession &from, Protocol when)
{
    using Kind = SideSignal::Kind;
    connect(&from, &RemoteSession::ReplyText, this, [this, when](const QByteArray &text, bool begins) {
        Take({Kind::ReplyText, text, {}, begins}, when);
    });
    connect(&from, &RemoteSession::ReplyBatchEnded, this, [this, when] { Take({Kind::ReplyBatchEnded}, when); });
    connect(&from, &RemoteSession::ReplyComplete, this, [this, when](const QByteArray &text) {
        Take({Kind::ReplyComplete, text}, when);
    });
    connect(&from, &RemoteSession::Refused, this, [this, when](const ServerRefusal &refusal) {
        SideSignal signal(Kind::Refused);
        signal.refusal = refusal;
        Take(signal, when);
    });
    connect(&from, &RemoteSession::ChallengeRenewed, this, [this, when](const QByteArray &words) {
        Take({Kind::ChallengeRenewed, words}, when);
    });
    connect(&from, &RemoteSession::Silent, this, [this, when](Silence after) {
        Take({Kind::Silent, {}, {}, false, after}, when);
    });
    connect(&from, &RemoteSession::NotSent, this, [this, when](const QString &why) {
        Take({Kind::NotSent, {}, why}, when);
    });
    connect(&from, &RemoteSession::SessionNote, this, [this, when](const QString &line) {
        Take({Kind::Note, {}, line}, when);
    });
    connect(&from, &RemoteSession::Closed, this, [this, when](const QString &why) {
        Take({Kind::Closed, {}, why}, when);
    });
}

void DetectingSession::Take(const SideSignal &signal, Protocol when)
{
    // The first silence of a session where nothing ever answered, over UDP or TCP: nothing answers
    // there. It may follow the challenge or, sent before that silence ran out, a command.
    if (signal.kind == SideSignal::Kind::Silent && signal.after != Silence::Nowhere && m_tcpAnsweredNothing &&
        !m_udpAnswered && !std::exchange(m_nowhereSaid, true)) {
        SideSignal nowhere = signal;
        nowhere.after = Silence::Nowhere;
        return Take(nowhere, when);
    }
    if (m_protocol == when)
        Say(signal);
    else if (m_protocol == Protocol::Finding && when == Protocol::Udp)
        m_heldFromUdp.append(signal);
}

void DetectingSession::Say(const SideSignal &signal)
{
    switch (signal.kind) {
    case SideSignal::Kind::ReplyText:
        return emit ReplyText(signal.bytes, signal.beginsReply);
    case SideSignal::Kind::ReplyBatchEnded:
        return emit ReplyBatchEnded();
    case SideSignal::Kind::ReplyComplete:
        return emit ReplyComplete(signal.bytes);
    case SideSignal::Kind::Refused:
        return emit Refused(signal.refusal);
    case SideSignal::Kind::ChallengeRenewed:
        return emit ChallengeRenewed(signal.bytes);
    case SideSignal::Kind::Silent:
        return emit Silent(signal.after);
    case SideSignal::Kind::NotSent:
        return emit NotSent(signal.line);
    case SideSignal::Kind::Note:
        return emit SessionNote(signal.line);
    case SideSignal::Kind::Closed:
        return emit Closed(signal.line);
    }
}

RemoteSession::OpenResult DetectingSession::Open(const QString &host, quint16 port, const QString &password)
{
    m_protocol = Protocol::Finding;
    m_held.clear();
    m_heldFromUdp.clear();
    m_udpAnswered = m_tcpAnsweredNothing = m_nowhereSaid = false;
    m_tcpClosedUnanswered.clear();
    m_tcp.Close();
    const quint64 generation = ++m_generation;
    const OpenResult opened = m_udp.Open(host, port, password);
    if (opened != OpenResult::Opened)
        return opened;
    // The challenge request's event pass may have run a Close: the session ends there, TCP unopened.
    if (generation != m_generation)
        return opened;
    if (m_tcp.Open(host, port, password) != OpenResult::Opened) {
        m_tcpAnsweredNothing = true;
        Decide(Protocol::Udp);
    } else if (m_protocol == Protocol::Finding)
        m_finding.start(FindingMs);
    return opened;
}

SendResult DetectingSession::Send(QString command, QString password)
{
    switch (m_protocol) {
    case Protocol::Finding:
        if (const SendResult withheld = CheckPassword(password); withheld != SendResult::Sent)
            return withheld;
        m_held.append({command, password});
        return SendResult::Sent;
    case Protocol::Udp:
        return m_udp.Send(command, password);
    case Protocol::Tcp:
        return m_tcp.Send(command, password);
    }
    return SendResult::Sent;
}

// While finding, a password either side has seen refused stays back.
SendResult DetectingSession::CheckPassword(const QString &password) const
{
    switch (m_protocol) {
    case Protocol::Finding:
        if (const SendResult udp = m_udp.CheckPassword(password); udp != SendResult::Sent)
            return udp;
        return m_tcp.CheckPassword(password);
    case Protocol::Udp:
        return m_udp.CheckPassword(password);
    case Protocol::Tcp:
        return m_tcp.CheckPassword(password);
    }
    return SendResult::Sent;
}

void DetectingSession::Close()
{
    ++m_generation;
    m_finding.stop();
    m_held.clear();
    m_heldFromUdp.clear();
    m_udp.Close();
    m_tcp.Close();
}

bool DetectingSession::AwaitsReply() const
{
    switch (m_protocol) {
    case Protocol::Finding:
        return !m_held.isEmpty();
    case Protocol::Udp:
        return m_udp.AwaitsReply();
    case Protocol::Tcp:
        return m_tcp.AwaitsReply();
    }
    return false;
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

void DetectingSession::TcpUnreachable(const QString &why, SourceSession::Unreached how)
{
    if (m_protocol == Protocol::Tcp)
        return emit Closed(why); // a connection made again went unanswered: a ban, or another program
    if (m_protocol != Protocol::Finding)
        return;
    switch (how) {
    case SourceSession::Unreached::ClosedBeforeAnswer:
        // A GoldSrc server with another program on its TCP port answers the challenge; a Source
        // server that has banned this address answers nothing.
        m_tcpClosedUnanswered = why;
        if (m_udpAnswered)
            Decide(Protocol::Udp);
        return;
    case SourceSession::Unreached::NoConnection:
        m_tcpAnsweredNothing = true;
        return Decide(Protocol::Udp);
    case SourceSession::Unreached::NotThisProtocol:
        return Decide(Protocol::Udp);
    }
}

void DetectingSession::FindingRanOut()
{
    if (m_tcpClosedUnanswered.isEmpty()) {
        m_tcpAnsweredNothing = true; // dropped on the way, as by a firewall
        return Decide(Protocol::Udp);
    }
    if (m_udpAnswered)
        return Decide(Protocol::Udp);
    // Nothing answered over UDP, and the TCP side was closed on it: said as what it may be.
    m_protocol = Protocol::Tcp;
    m_held.clear();
    m_heldFromUdp.clear();
    m_udp.Close();
    emit Closed(m_tcpClosedUnanswered);
}

void DetectingSession::Decide(Protocol protocol)
{
    if (m_protocol != Protocol::Finding)
        return;
    m_finding.stop();
    m_protocol = protocol;
    if (protocol == Protocol::Tcp) {
        // The challenge's answer of a server that speaks both is no answer to anything typed.
        m_heldFromUdp.clear();
        m_udp.Close();
        emit SessionNote(
            QStringLiteral("%1 answers over TCP, as Source servers do: this session uses TCP.").arg(ServerName()));
    } else {
        m_tcp.Close();
        emit SessionNote(
            m_tcpClosedUnanswered.isEmpty()
                ? QStringLiteral("%1 takes no TCP remote console: this session uses UDP, as GoldSrc servers do.")
                      .arg(ServerName())
                : QStringLiteral("%1 closed its TCP connection unanswered and answers over UDP: this session uses UDP, "
                                 "as GoldSrc servers do.")
                      .arg(ServerName()));
        for (const SideSignal &signal : std::exchange(m_heldFromUdp, {}))
            Say(signal);
    }
    const quint64 generation = m_generation;
    emit ProtocolFound(protocol == Protocol::Tcp ? RconProtocol::Tcp : RconProtocol::Udp);
    if (generation != m_generation)
        return;
    for (auto &[command, password] : std::exchange(m_held, {})) {
        if (generation != m_generation)
            return; // a handler closed or opened the session again
        Send(command, password);
    }
}
