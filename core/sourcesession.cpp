#include "sourcesession.h"

#include "ansi.h"
#include "outgoingtext.h"
#include "replyassembler.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int DefaultSilenceSeconds = 5;
// Valve's description of the protocol: a refused login is answered with this id; any other is a
// taken one (some servers answer every taken login with 0, not with the request's id).
constexpr qint32 RefusedLoginId = -1;
// The end id of a reply whose command went without the empty packet: no packet carries it.
constexpr qint32 NoEndId = std::numeric_limits<qint32>::min();
// Commands named in the log when a connection closed before their output.
constexpr qsizetype MostLostCommandsSaid = 3;

} // namespace

SourceSession::SourceSession(ReplyReading reading, QObject *parent) : RemoteSession(parent), m_reading(reading)
{
    m_silence.setSingleShot(true);
    m_silence.setInterval(DefaultSilenceSeconds * 1000);
    m_packetWait.setSingleShot(true);
    m_packetWait.setInterval(PacketWaitMs);
    m_quiet.setSingleShot(true);
    connect(&m_quiet, &ClockTimer::timeout, this, &SourceSession::QuietCheck);
    m_endTestWait.setSingleShot(true);
    m_endTestWait.setInterval(EndPacketTestMs);
    connect(&m_endTestWait, &ClockTimer::timeout, this, [this] { EndPacketTested(false); });
    connect(&m_socket, &QTcpSocket::connected, this, &SourceSession::Connected);
    connect(&m_socket, &QTcpSocket::readyRead, this, &SourceSession::Readable);
    connect(&m_socket, &QTcpSocket::disconnected, this, &SourceSession::Disconnected);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // A connection that was never made; one that went is told by Disconnected.
        if (!m_closing && !m_connected)
            Ended(QStringLiteral("Cannot connect to %1 over TCP: %2. Check that the server is running.")
                      .arg(m_serverName, m_socket.errorString()),
                  Unreached::NoConnection);
    });
    connect(&m_silence, &ClockTimer::timeout, this, &SourceSession::SilenceRanOut);
    connect(&m_packetWait, &ClockTimer::timeout, this,
            [this] { EndWith(QStringLiteral("The server began a packet and did not end it; the session ends.")); });
}

SourceSession::~SourceSession()
{
    m_socket.disconnect(this);
    m_socket.abort();
}

RemoteSession::OpenResult SourceSession::Open(const QString &host, quint16 port, const QString &password)
{
    QHostAddress address;
    if (!address.setAddress(host.trimmed()))
        return OpenResult::HostNotFound;
    return OpenAt(host, address, port, password);
}

RemoteSession::OpenResult SourceSession::OpenAt(const QString &host, const QHostAddress &address, quint16 port,
                                                const QString &password, bool loginHeld)
{
    Close();
    m_loginOnRelease = loginHeld;
    m_serverName = host.trimmed() + QLatin1Char(':') + QString::number(port);
    m_address = address;
    m_port = port;
    m_password = password;
    m_refusals.PersonAsks(RefusalMemory::ServerOf(address, port), password);
    m_sendEndPacket = !m_dropEndPacket.contains(RefusalMemory::ServerOf(address, port));
    m_opened = m_live = true;
    m_spoken = false;
    m_silenceSaid.reset();
    m_socket.connectToHost(m_address, m_port);
    return OpenResult::Opened;
}

SendResult SourceSession::Send(QString command, QString password)
{
    if (!m_opened)
        return SendResult::Sent;
    if (const SendResult withheld = m_refusals.VerdictFor(password); withheld != SendResult::Sent)
        return withheld;
    const OutgoingText commandBytes = EncodeForServer(command, ServerEncoding::Utf8);
    for (const auto &[part, text] :
         {std::pair{TypedPart::Command, commandBytes},
          std::pair{TypedPart::Password, EncodePassword(password, ServerKind::Source, ServerEncoding::Utf8)}}) {
        if (!text.Sendable()) {
            emit NotSent(CannotSendText(part, text, ServerKind::Source, ServerEncoding::Utf8, m_serverName));
            return SendResult::Unsendable;
        }
    }
    const quint64 generation = ++m_generation;
    // Another password than the one taken logs in again with it, on this connection.
    if (m_authenticated && password != m_authPassword && m_socket.state() == QAbstractSocket::ConnectedState) {
        LogInAgain(password);
        if (generation != m_generation)
            return SendResult::Sent; // the end of the reply being read was handled by sending or closing
    }
    m_password = password; // for the password packet of a connection made again
    if (m_socket.state() == QAbstractSocket::UnconnectedState) {
        // The server went (a restart): the next command connects again.
        m_connected = m_authAnswered = m_authenticated = m_loginHeld = false;
        m_reader = SourcePacketReader();
        m_live = true;
        m_socket.connectToHost(m_address, m_port);
        // Where the system refuses the connection at once (Windows may), that has been said, and
        // nothing waits for a connection that is not coming.
        if (!m_live)
            return SendResult::Sent;
    }
    // A connection being made again can hang as long as the system lets it: the silence tells.
    if (!m_silence.isActive() && m_silenceSaid != Silence::Command)
        m_silence.start();
    if (!m_authenticated || m_testingEndPacket) {
        // After a refusal on a connection the server keeps open, the password typed now.
        if (!m_authenticated && m_authAnswered && m_socket.state() == QAbstractSocket::ConnectedState) {
            m_authAnswered = false;
            m_authRetried = true;
            SendAuth();
        } else if (std::exchange(m_loginHeld, false))
            SendAuth(); // the password the server could not receive, corrected
        m_waiting.append(command);
        return SendResult::Sent;
    }
    // The replies before this one stay open: their packets carry their own ids.
    if (m_replies.size() == MostOpenReplies) {
        EndReply(m_replies.first().commandId);
        if (generation != m_generation)
            return SendResult::Sent; // that reply's end was handled by sending or closing
    }
    OpenReply reply;
    reply.commandId = m_nextId++;
    reply.endId = m_sendEndPacket ? m_nextId++ : NoEndId;
    reply.command = command;
    reply.lastPacketMs = Clock::Current().NowMs();
    m_replies.append(reply);
    if (!m_quiet.isActive())
        m_quiet.start(UnmirroredReplyQuietMs);
    SendPacket(reply.commandId, SourcePacket::Command, commandBytes.Bytes);
    if (m_sendEndPacket)
        SendPacket(reply.endId, SourcePacket::ResponseValue, {});
    return SendResult::Sent;
}

SendResult SourceSession::CheckPassword(const QString &password) const
{
    return m_refusals.VerdictFor(password);
}

// The replies still open stay so: their packets carry their ids.
void SourceSession::LogInAgain(const QString &password)
{
    m_authenticated = m_authAnswered = false;
    m_password = password;
    SendAuth();
}

void SourceSession::Close()
{
    ++m_generation;
    m_live = false;
    m_closing = true;
    m_socket.abort();
    m_closing = false;
    m_reader = SourcePacketReader();
    m_connected = m_authAnswered = m_authenticated = m_authRetried = m_loginHeld = m_loginOnRelease = false;
    m_replies.clear();
    m_lastShown = 0;
    m_quiet.stop();
    m_waiting.clear();
    m_silence.stop();
    m_packetWait.stop();
    m_testingEndPacket = false;
    m_endTestId = 0;
    m_lostCommands.clear();
    m_endTestWait.stop();
}

// A connection the server closed after a wrong password is still this session's: the next
// command makes it again.
bool SourceSession::IsOpen() const
{
    return m_live;
}

void SourceSession::SetSilenceSeconds(int seconds)
{
    m_silence.setInterval(seconds * 1000);
}

void SourceSession::Connected()
{
    m_connected = true;
    if (m_loginOnRelease)
        return emit ConnectionMade();
    SendAuth();
}

void SourceSession::ReleaseLogin()
{
    if (std::exchange(m_loginOnRelease, false) && m_connected && m_socket.state() == QAbstractSocket::ConnectedState)
        SendAuth();
}

void SourceSession::SendAuth()
{
    const OutgoingText password = EncodePassword(m_password, ServerKind::Source, ServerEncoding::Utf8);
    if (!password.Sendable()) {
        // Only a Send with a password that can go sends the login, and the commands waiting with it.
        m_loginHeld = true;
        m_waiting.clear();
        emit NotSent(
            CannotSendText(TypedPart::Password, password, ServerKind::Source, ServerEncoding::Utf8, m_serverName));
        return;
    }
    m_authId = m_nextId++;
    m_authPassword = m_password;
    // The password goes in this packet alone, never anywhere else.
    SendPacket(m_authId, SourcePacket::Auth, password.Bytes);
    if (!m_silence.isActive())
        m_silence.start();
}

// One batch for all that one read brought: the window shows a long output in a few insertions
// into its log, not one a packet.
void SourceSession::Readable()
{
    m_reader.Add(m_socket.readAll());
    while (const auto packet = m_reader.Next()) {
        Handle(*packet);
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            return EndBatch(); // a handler ended the session
    }
    EndBatch();
    if (!m_reader.Fault().isEmpty())
        return EndWith(
            QStringLiteral("The server sent %1, so it speaks no remote console known here; the session ends.")
                .arg(QString::fromLatin1(m_reader.Fault())));
    if (m_reader.Pending() == 0)
        m_packetWait.stop();
    else if (!m_packetWait.isActive())
        m_packetWait.start();
}

void SourceSession::Handle(const SourcePacket &packet)
{
    m_silence.stop();
    m_silenceSaid.reset();
    if (!m_authenticated) {
        if (packet.Type != SourcePacket::AuthResponse)
            return; // the empty packet that comes before the answer to the password
        // Output of a command sent before this login, from a server that types its output as it
        // types the login's answer.
        if (packet.Id > 0 && packet.Id < m_authId)
            return;
        m_authAnswered = m_spoken = true;
        m_authRetried = false;
        if (packet.Id == RefusedLoginId) {
            m_waiting.clear(); // none of them runs: they would only send the refused password again
            // Remembered before anyone hears of it: a handler may send at once.
            ServerRefusal refusal;
            refusal.What = ServerRefusal::Kind::Password;
            // The server gives no words of its own, only the id of a refusal.
            refusal.Words = QByteArrayLiteral("The server refused the password.");
            refusal.Lately = m_refusals.Refused(m_authPassword, false, Clock::Current().NowMs());
            emit AuthAnswered(false);
            emit Refused(refusal);
            return;
        }
        m_authenticated = true;
        emit AuthAnswered(true);
        emit PasswordTaken(m_authPassword);
        if (m_testingEndPacket)
            return TestEndPacket();
        for (QString &command : std::exchange(m_waiting, {}))
            Send(command, m_password);
        return;
    }
    if (m_endTestId != 0 && packet.Id == m_endTestId)
        return EndPacketTested(false);
    // Output comes in response values; some servers of this packet format type it as the login's
    // answer is typed. Either way it carries its command's id.
    if (packet.Type != SourcePacket::ResponseValue && packet.Type != SourcePacket::AuthResponse)
        return;
    OpenReply *reply = ReplyOf(packet.Id);
    if (!reply)
        return; // late packets of a command whose reply has ended
    // Servers that type their output so end each output with an empty packet of that type.
    const bool typedEnd = packet.Type == SourcePacket::AuthResponse && packet.Body.isEmpty();
    if (packet.Id == reply->endId || typedEnd) {
        const qint32 commandId = reply->commandId; // a handler may send, and move the replies
        // A command without output was answered all the same, and shows as answered.
        if (!reply->begun && reply->heldBytes.isEmpty() && m_reading == ReplyReading::Streamed) {
            reply->begun = true;
            m_lastShown = commandId;
            emit ReplyText({}, true);
        }
        EndReply(commandId);
        m_textUnhandled = true;
        return;
    }
    if (packet.Body.isEmpty())
        return;
    reply->lastPacketMs = Clock::Current().NowMs();
    if (reply->length + packet.Body.size() > LongestReply)
        return EndWith(QStringLiteral("The server's reply passed %1 MB; the session ends.").arg(LongestReply >> 20));
    reply->length += packet.Body.size();
    if (m_reading == ReplyReading::Whole) {
        reply->whole += packet.Body;
        return;
    }
    // Output is cut into packets by bytes: a UTF-8 character cut in two waits for its rest.
    QByteArray text = reply->heldBytes + packet.Body;
    const qsizetype cut = CutCharacterLength(text);
    reply->heldBytes = text.last(cut);
    text.chop(cut);
    if (!text.isEmpty()) {
        // A reply's text after another's stands under a banner of its own again.
        const bool begins = !reply->begun || m_lastShown != reply->commandId;
        reply->begun = true;
        m_lastShown = reply->commandId;
        emit ReplyText(text, begins);
    }
    m_textUnhandled = true;
}

SourceSession::OpenReply *SourceSession::ReplyOf(qint32 id)
{
    for (OpenReply &reply : m_replies) {
        if (reply.commandId == id || reply.endId == id)
            return &reply;
    }
    return nullptr;
}

void SourceSession::EndBatch()
{
    if (std::exchange(m_textUnhandled, false) && m_reading == ReplyReading::Streamed)
        emit ReplyBatchEnded();
}

void SourceSession::EndReply(qint32 commandId)
{
    OpenReply *open = ReplyOf(commandId);
    if (!open)
        return;
    OpenReply reply = std::move(*open);
    m_replies.removeIf([commandId](const OpenReply &r) { return r.commandId == commandId; });
    if (m_reading == ReplyReading::Whole) {
        emit ReplyComplete(reply.whole);
        return;
    }
    if (!reply.heldBytes.isEmpty()) {
        const bool begins = !reply.begun || m_lastShown != reply.commandId;
        m_lastShown = reply.commandId;
        emit ReplyText(reply.heldBytes, begins);
    }
}

// Replies whose end is not mirrored end once quiet for UnmirroredReplyQuietMs; the check comes
// again when the next could have been.
void SourceSession::QuietCheck()
{
    const qint64 now = Clock::Current().NowMs();
    const quint64 generation = m_generation;
    for (qsizetype i = 0; i < m_replies.size();) {
        if (now - m_replies.at(i).lastPacketMs < UnmirroredReplyQuietMs) {
            ++i;
            continue;
        }
        m_textUnhandled = true;
        EndReply(m_replies.at(i).commandId);
        if (generation != m_generation)
            return; // a handler of that end closed the session
    }
    EndBatch();
    qint64 next = -1;
    for (const OpenReply &reply : m_replies)
        next = next < 0 ? reply.lastPacketMs : qMin(next, reply.lastPacketMs);
    if (next >= 0)
        m_quiet.start(static_cast<int>(qMax<qint64>(1, next + UnmirroredReplyQuietMs - now)));
}

void SourceSession::Disconnected()
{
    if (m_closing)
        return;
    m_packetWait.stop();
    m_silence.stop();
    const bool answered = m_authAnswered;
    const bool refused = m_authAnswered && !m_authenticated;
    const bool loggedIn = m_authenticated;
    const bool loginSent = m_connected && !m_loginHeld && !m_loginOnRelease;
    m_connected = m_authAnswered = m_authenticated = m_loginHeld = false;
    // Servers close the connection after a wrong password, which was said already: the next
    // command connects again with the password as it is then.
    if (refused)
        return;
    // A command typed before that close was seen sent the password again on the closing
    // connection: it goes again on a new one, with the commands that wait for it.
    if (std::exchange(m_authRetried, false)) {
        m_reader = SourcePacketReader();
        m_silence.start();
        m_socket.connectToHost(m_address, m_port);
        return;
    }
    // The server closed the connection on its empty packet sent alone: it drops that packet.
    if (loggedIn && m_endTestId != 0)
        return EndPacketTested(true);
    // A close with a command unanswered: a server that drops the empty packet after it, or one
    // that went (a restart, a quit), which the next connection tells apart.
    const bool awaitingEnd = std::any_of(m_replies.cbegin(), m_replies.cend(),
                                         [](const OpenReply &reply) { return reply.endId != NoEndId; });
    if (loggedIn && awaitingEnd && !m_testingEndPacket) {
        const quint64 generation = m_generation;
        for (const OpenReply &reply : std::as_const(m_replies)) {
            if (reply.length == 0)
                m_lostCommands.append(reply.command);
        }
        // What came of each stays shown; a reply that brought nothing is not a whole one.
        while (!m_replies.isEmpty()) {
            if (m_replies.first().length == 0 && m_reading == ReplyReading::Whole)
                m_replies.removeFirst();
            else
                EndReply(m_replies.first().commandId);
            if (generation != m_generation)
                return; // a handler of that end closed the session
        }
        EndBatch();
        m_testingEndPacket = true;
        return ConnectAgain();
    }
    // Before the password was answered, whatever took the connection may be no remote console,
    // or one that has banned this address, or one that closes on a wrong password unanswered and
    // may have counted it: that password is not sent again by itself.
    if (!answered && loginSent)
        m_refusals.Refused(m_authPassword, false, Clock::Current().NowMs());
    Ended(answered ? QStringLiteral("%1 closed the connection.").arg(m_serverName)
                   : QStringLiteral("%1 closed the connection before it answered the password: servers do this to "
                                    "an address they have banned, for example after wrong passwords.")
                         .arg(m_serverName),
          Unreached::ClosedBeforeAnswer);
}

void SourceSession::SendPacket(qint32 id, qint32 type, const QByteArray &body)
{
    m_socket.write(EncodeSourcePacket({id, type, body}));
}

void SourceSession::EndWith(const QString &why)
{
    Close();
    Ended(why, Unreached::NotThisProtocol);
}

// A server that has answered a password in this session is a Source server that went: the user
// hears why. Before that, nothing shows that it speaks this protocol at all.
void SourceSession::Ended(const QString &why, Unreached how)
{
    m_live = false;
    // Nothing of them went: a connection made again by a later command does not send them.
    m_waiting.clear();
    m_testingEndPacket = false;
    m_endTestId = 0;
    m_endTestWait.stop();
    if (m_spoken)
        emit Closed(why);
    else
        emit Unreachable(why, how);
    SayLostCommands();
}

void SourceSession::ConnectAgain()
{
    m_reader = SourcePacketReader();
    m_silence.start();
    m_socket.connectToHost(m_address, m_port);
}

// Logged in again after the close: the empty packet alone, which runs nothing, tells whether it
// was what closed the connection. Commands typed meanwhile wait for the answer.
void SourceSession::TestEndPacket()
{
    m_endTestId = m_nextId++;
    SendPacket(m_endTestId, SourcePacket::ResponseValue, {});
    m_endTestWait.start();
}

void SourceSession::EndPacketTested(bool dropsIt)
{
    m_endTestWait.stop();
    m_endTestId = 0;
    m_testingEndPacket = false;
    if (dropsIt) {
        m_sendEndPacket = false;
        m_dropEndPacket.append(RefusalMemory::ServerOf(m_address, m_port));
        emit SessionNote(QStringLiteral("%1 closes the connection at the empty packet that marks the end of a "
                                        "command's output, so this session sends commands without it: each "
                                        "output ends once %2 seconds pass without more of it.")
                             .arg(m_serverName)
                             .arg(UnmirroredReplyQuietMs / 1000));
    } else {
        emit SessionNote(
            QStringLiteral("%1 closed the connection after a command; the session connected again.").arg(m_serverName));
    }
    const quint64 generation = m_generation;
    SayLostCommands();
    if (generation != m_generation)
        return;
    if (dropsIt)
        return ConnectAgain(); // the commands waiting go once the server takes the password
    for (QString &command : std::exchange(m_waiting, {}))
        Send(command, m_password);
}

// A command whose output never came may have run all the same: it is not sent again by itself.
void SourceSession::SayLostCommands()
{
    const QList<QString> lost = std::exchange(m_lostCommands, {});
    for (qsizetype i = 0; i < qMin(lost.size(), MostLostCommandsSaid); ++i)
        emit SessionNote(QStringLiteral("The connection closed before any output of \"%1\" came. The server may "
                                        "have run it: send it again if need be.")
                             .arg(lost.at(i)));
    if (lost.size() > MostLostCommandsSaid)
        emit SessionNote(
            QStringLiteral("%1 more commands got no output either.").arg(lost.size() - MostLostCommandsSaid));
}

void SourceSession::SilenceRanOut()
{
    // The password's answer is an answer like any other: over TCP there is no challenge to miss.
    m_silenceSaid = Silence::Command;
    emit Silent(*m_silenceSaid);
}
