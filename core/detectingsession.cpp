#include "detectingsession.h"

#include <utility>

namespace {

const QString NoLocalPortWords =
    QStringLiteral("No UDP port could be opened on this computer, so the server cannot be reached.");

} // namespace

DetectingSession::DetectingSession(const QString &endpointName, ReplyReading reading, QObject *parent,
                                   ServerProtocols *protocols)
    : RemoteSession(parent), m_udp(endpointName, reading, this), m_tcp(reading, this),
      m_protocols(protocols ? *protocols : ServerProtocols::OfThisRun()), m_lookup(this)
{
    m_finding.setSingleShot(true);
    m_finding.setInterval(FindingMs);
    m_loginWait.setSingleShot(true);
    m_lookupNote.setSingleShot(true);
    m_lookupNote.setInterval(LookupNoteMs);
    connect(&m_finding, &ClockTimer::timeout, this, &DetectingSession::FindingRanOut);
    connect(&m_loginWait, &ClockTimer::timeout, this, &DetectingSession::SendLogin);
    connect(&m_lookupNote, &ClockTimer::timeout, this, [this] {
        emit SessionNote(QStringLiteral("Looking up %1: what is sent waits until its address is known.").arg(m_host));
    });
    connect(&m_lookup, &ServerLookup::Found, this, &DetectingSession::Found);
    connect(&m_lookup, &ServerLookup::NotFound, this,
            [this](const QString &why) { NotFound(OpenResult::HostNotFound, why); });
    connect(&m_tcp, &SourceSession::AuthAnswered, this, [this](bool accepted) {
        // Commands held for a password the server refused would only try it again: none is run.
        if (!accepted && m_protocol == Protocol::Finding)
            m_held.clear();
        m_protocols.Remember(m_address, m_port, ConsoleProtocol::Tcp);
        Decide(Protocol::Tcp);
    });
    connect(&m_tcp, &SourceSession::ConnectionMade, this, &DetectingSession::TcpConnected);
    connect(&m_tcp, &SourceSession::Unreachable, this, &DetectingSession::TcpUnreachable);
    connect(&m_udp, &ChallengeSession::Answered, this, &DetectingSession::UdpAnswered);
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
    // A server known to speak UDP that is silent before it has said anything: the next session
    // finds out again.
    if (signal.kind == SideSignal::Kind::Silent && when == Protocol::Udp && m_known == ConsoleProtocol::Udp &&
        !m_udpAnswered) {
        m_protocols.Forget(m_address, m_port);
        m_known.reset();
    }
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
    m_udpAnswered = m_tcpAnsweredNothing = m_nowhereSaid = m_udpOpened = m_loginSent = false;
    m_tcpClosedUnanswered.clear();
    m_known.reset();
    m_finding.stop();
    m_loginWait.stop();
    m_lookupNote.stop();
    m_lookup.Cancel();
    m_udp.Close();
    m_tcp.Close();
    ++m_generation;
    const QString name = host.trimmed();
    if (name.isEmpty())
        return OpenResult::HostNotFound;
    m_host = name;
    m_serverName = name + QLatin1Char(':') + QString::number(port);
    m_port = port;
    m_password = password;
    m_opened = true;
    const QHostAddress literal = m_lookup.Begin(name);
    if (!literal.isNull())
        return OpenAt(literal);
    m_lookupNote.start();
    return OpenResult::Opened;
}

// The challenge goes, and the TCP connection is made with the password held back; to a server
// known from earlier in the run, only its own protocol.
RemoteSession::OpenResult DetectingSession::OpenAt(const QHostAddress &address)
{
    m_lookupNote.stop();
    m_address = address;
    m_known = m_protocols.Spoken(address, m_port);
    // What a saved server last spoke counts as known when the run knows nothing better: a silence
    // or a failed connection finds out again, as for what the run found itself.
    if (!m_known && m_guess != RconProtocol::Unknown)
        m_known = m_guess == RconProtocol::Tcp ? ConsoleProtocol::Tcp : ConsoleProtocol::Udp;
    m_guess = RconProtocol::Unknown; // for one Open
    m_openedMs = Clock::Current().NowMs();
    if (m_known == ConsoleProtocol::Tcp) {
        m_tcp.OpenAt(m_host, address, m_port, m_password);
        m_finding.start(FindingMs);
        return OpenResult::Opened;
    }
    const quint64 generation = m_generation;
    if (!OpenUdp())
        return OpenResult::NoLocalPort;
    // The challenge request's event pass may have run a Close or an Open, or brought the answer.
    if (generation != m_generation || m_protocol != Protocol::Finding)
        return OpenResult::Opened;
    if (m_known == ConsoleProtocol::Udp) {
        Decide(Protocol::Udp);
        return OpenResult::Opened;
    }
    m_tcp.OpenAt(m_host, address, m_port, m_password, true);
    m_finding.start(FindingMs);
    return OpenResult::Opened;
}

bool DetectingSession::OpenUdp()
{
    m_udpOpened = true;
    return m_udp.OpenAt(m_host, m_address, m_port, m_password) == OpenResult::Opened;
}

void DetectingSession::Found(const QHostAddress &address)
{
    const quint64 generation = m_generation;
    if (OpenAt(address) != OpenResult::Opened && generation == m_generation)
        NotFound(OpenResult::NoLocalPort, NoLocalPortWords);
}

void DetectingSession::NotFound(OpenResult result, const QString &why)
{
    const bool held = !m_held.isEmpty();
    Close();
    emit OpenFailed(result, held ? why + QStringLiteral(" The commands given meanwhile were not sent.") : why);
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
    m_lookup.Cancel();
    m_lookupNote.stop();
    m_finding.stop();
    m_loginWait.stop();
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
        return m_lookup.Pending() || m_udp.IsOpen() || m_tcp.IsOpen();
    case Protocol::Udp:
        return m_udp.IsOpen();
    case Protocol::Tcp:
        return m_tcp.IsOpen();
    }
    return false;
}

std::optional<ConsoleProtocol> DetectingSession::Speaking() const
{
    switch (m_protocol) {
    case Protocol::Finding:
        return std::nullopt;
    case Protocol::Udp:
        return ConsoleProtocol::Udp;
    case Protocol::Tcp:
        return ConsoleProtocol::Tcp;
    }
    return std::nullopt;
}

void DetectingSession::SetSilenceSeconds(int seconds)
{
    m_udp.SetSilenceSeconds(seconds);
    m_tcp.SetSilenceSeconds(seconds);
}

// The password goes once the challenge has had its time to be answered: LoginWaitMs from Open,
// and longer for a server far away, whose connection took long to be made.
void DetectingSession::TcpConnected()
{
    if (m_protocol != Protocol::Finding)
        return;
    const qint64 took = Clock::Current().NowMs() - m_openedMs;
    const qint64 wait = qMax<qint64>(LoginWaitMs, LoginWaitRoundTrips * took) - took;
    if (wait <= 0)
        return SendLogin();
    // The wait for the password's answer begins when it goes.
    m_finding.start(static_cast<int>(wait) + FindingMs);
    m_loginWait.start(static_cast<int>(wait));
}

void DetectingSession::SendLogin()
{
    if (m_protocol != Protocol::Finding)
        return;
    m_loginSent = true;
    m_finding.start(FindingMs);
    m_tcp.ReleaseLogin();
}

// A server that answers the challenge before the password went is a GoldSrc server, whatever
// listens on its TCP port. After it went, TCP still has a moment to answer it (a server of both);
// where TCP was dropped unanswered, commands need not wait the whole time.
void DetectingSession::UdpAnswered()
{
    m_udpAnswered = true;
    if (m_protocol == Protocol::Udp)
        return m_protocols.Remember(m_address, m_port, ConsoleProtocol::Udp);
    if (m_protocol != Protocol::Finding)
        return;
    if (!m_loginSent || !m_tcpClosedUnanswered.isEmpty())
        return Decide(Protocol::Udp);
    if (m_finding.remainingTime() > ChallengeAnsweredMs)
        m_finding.start(ChallengeAnsweredMs);
}

// A server known to speak TCP that does not answer there: found out again, over UDP too. False
// when this ends the session.
bool DetectingSession::FindOutOverUdp()
{
    if (m_udpOpened)
        return true;
    m_protocols.Forget(m_address, m_port);
    m_known.reset();
    const quint64 generation = m_generation;
    if (!OpenUdp()) {
        NotFound(OpenResult::NoLocalPort, NoLocalPortWords);
        return false;
    }
    if (generation != m_generation || m_protocol != Protocol::Finding)
        return false;
    m_finding.start(FindingMs);
    return true;
}

void DetectingSession::TcpUnreachable(const QString &why, SourceSession::Unreached how)
{
    if (m_protocol == Protocol::Tcp)
        return emit Closed(why); // a connection made again went unanswered: a ban, or another program
    if (m_protocol != Protocol::Finding || !FindOutOverUdp())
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
        if (!FindOutOverUdp())
            return;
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

// Only TCP is said: UDP is what the design's servers speak, and a GoldSrc session's log holds only
// what its server sent.
void DetectingSession::Decide(Protocol protocol)
{
    if (m_protocol != Protocol::Finding)
        return;
    m_finding.stop();
    m_loginWait.stop();
    m_protocol = protocol;
    if (protocol == Protocol::Tcp) {
        // The challenge's answer of a server that speaks both is no answer to anything typed.
        m_heldFromUdp.clear();
        m_udp.Close();
        emit SessionNote(
            QStringLiteral("%1 answers over TCP, as Source servers do: this session uses TCP.").arg(ServerName()));
    } else {
        m_tcp.Close();
        if (m_udpAnswered)
            m_protocols.Remember(m_address, m_port, ConsoleProtocol::Udp);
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
