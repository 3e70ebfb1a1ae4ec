#include "challengesession.h"

#include "ansi.h"
#include "outgoingtext.h"

#include <utility>

namespace {

// Servers answer whatever port a request comes from; the endpoint falls back to another port
// when this one cannot be had.
constexpr quint16 LocalPort = 554;
constexpr int DefaultSilenceSeconds = 5;
// ReHLDS's defaults: an address is banned for good after five wrong passwords within 30 seconds.
constexpr int ReHldsBanAfter = 5;
// Commands a server left unanswered are not kept past this many; a silence forgets them all.
constexpr qsizetype MostUnanswered = 64;

} // namespace

ChallengeSession::ChallengeSession(const QString &endpointName, ReplyReading reading, QObject *parent)
    : RemoteSession(parent), m_reading(reading), m_endpoint(new DatagramEndpoint(this)),
      m_replies(reading == ReplyReading::Whole ? ReplyAssembler::LongestWholeReply : ReplyAssembler::RefusalReplyBytes)
{
    m_endpoint->setObjectName(endpointName);
    m_quiet.setSingleShot(true);
    m_silence.setSingleShot(true);
    m_silence.setInterval(DefaultSilenceSeconds * 1000);
    connect(m_endpoint, &DatagramEndpoint::DataArrival, this, &ChallengeSession::DataArrival);
    connect(m_endpoint, &DatagramEndpoint::ArrivalsHandled, this, &ChallengeSession::EndBatch);
    connect(&m_quiet, &ClockTimer::timeout, this, &ChallengeSession::QuietCheck);
    connect(&m_silence, &ClockTimer::timeout, this, &ChallengeSession::SilenceRanOut);
    if (reading == ReplyReading::Streamed) {
        m_replies.OnText = [this](const QByteArray &text, bool beginsReply) {
            m_textUnhandled = true;
            emit ReplyText(text, beginsReply);
        };
    }
    m_replies.OnComplete = [this](const ReplyAssembler::Whole &reply) { ReplyCompleted(reply); };
}

// The password goes with every command, as it stands in the window at the moment of sending.
RemoteSession::OpenResult ChallengeSession::Open(const QString &host, quint16 port, const QString &password)
{
    QHostAddress address;
    if (!address.setAddress(host.trimmed()))
        return OpenResult::HostNotFound;
    return OpenAt(host, address, port, password);
}

RemoteSession::OpenResult ChallengeSession::OpenAt(const QString &host, const QHostAddress &address, quint16 port,
                                                   const QString &password)
{
    ++m_generation;
    m_replies.Reset();
    m_quiet.stop();
    m_silence.stop(); // what went unanswered before was asked of the session that ends here
    m_endpoint->SetRemoteAddress(address, host);
    m_serverName = host.trimmed() + QLatin1Char(':') + QString::number(port);
    m_endpoint->SetRemotePort(port);
    // A challenge number is the server's answer to this client: another server reads it as
    // nonsense (or, on some, as the password).
    if (!m_endpoint->RemoteAddress().isEqual(m_challengeAddress, QHostAddress::TolerantConversion) ||
        m_challengePort != port) {
        m_state.ChallengeNumber.clear();
        m_sentUtf8 = false;
        m_challengeAddress = m_endpoint->RemoteAddress();
        m_challengePort = port;
    }
    m_refusals.PersonAsks(RefusalMemory::ServerOf(m_endpoint->RemoteAddress(), port), password);
    m_unanswered.clear();
    if (!m_endpoint->Bind(LocalPort))
        return OpenResult::NoLocalPort;
    m_silenceSaid.reset();
    m_renewed = false;
    AwaitAnswer(Silence::Challenge);
    RequestChallenge(*m_endpoint);
    m_state.ChallengeSent = true;
    return OpenResult::Opened;
}

SendResult ChallengeSession::Send(QString command, QString password)
{
    if (const SendResult withheld = m_refusals.VerdictFor(password); withheld != SendResult::Sent)
        return withheld;
    // Told before the reply being read ends: nothing sent, nothing answers it.
    const std::optional<Encoded> encoded = Encode(command, password);
    if (!encoded || !CommandDatagram(*encoded))
        return SendResult::Unsendable;
    // What comes next answers this command: the reply before it has ended.
    const quint64 generation = ++m_generation;
    m_replies.Finish();
    EndBatch();
    if (generation != m_generation)
        return SendResult::Sent; // the end of that reply was handled by sending or closing
    // That reply's end may have been a refusal of this very password, or a new challenge.
    if (const SendResult withheld = m_refusals.VerdictFor(password); withheld != SendResult::Sent)
        return withheld;
    const std::optional<QByteArray> datagram = CommandDatagram(*encoded);
    if (!datagram)
        return SendResult::Unsendable;
    m_renewed = false;
    AwaitAnswer(Silence::Command);
    if (m_unanswered.size() == MostUnanswered)
        m_unanswered.removeFirst();
    m_unanswered.append(password);
    m_lastSent = password;
    m_endpoint->SendData(*datagram);
    return SendResult::Sent;
}

std::optional<ChallengeSession::Encoded> ChallengeSession::Encode(const QString &command, const QString &password)
{
    const ServerEncoding encoding = EncodingFor(ServerKind::GoldSrc, m_sentUtf8);
    const OutgoingText commandBytes = EncodeForServer(command, encoding);
    const OutgoingText passwordBytes = EncodePassword(password, ServerKind::GoldSrc, encoding);
    const auto refuse = [&](TypedPart part, const OutgoingText &text) {
        emit NotSent(CannotSendText(part, text, ServerKind::GoldSrc, encoding, m_serverName));
        return std::nullopt;
    };
    if (!commandBytes.Sendable())
        return refuse(TypedPart::Command, commandBytes);
    if (!passwordBytes.Sendable())
        return refuse(TypedPart::Password, passwordBytes);
    return Encoded{commandBytes.Bytes, passwordBytes.Bytes};
}

// The server drops a request too long for it without a word, which would read as a silence.
std::optional<QByteArray> ChallengeSession::CommandDatagram(const Encoded &encoded)
{
    QByteArray datagram = BuildCommandPacket(m_state.ChallengeNumber, encoded.password, encoded.command);
    if (const qsizetype request = datagram.size() - PacketPrefix.size(); request > GoldSrcLongestRequest) {
        emit NotSent(TooLongText(request));
        return std::nullopt;
    }
    return datagram;
}

SendResult ChallengeSession::CheckPassword(const QString &password) const
{
    return m_refusals.VerdictFor(password);
}

void ChallengeSession::Close()
{
    ++m_generation;
    m_endpoint->Close();
    m_replies.Reset();
    m_unanswered.clear();
    m_quiet.stop();
    m_silence.stop();
}

bool ChallengeSession::IsOpen() const
{
    return m_endpoint->State() != 0;
}

void ChallengeSession::SetSilenceSeconds(int seconds)
{
    m_silence.setInterval(seconds * 1000);
}

void ChallengeSession::DataArrival()
{
    // The server has spoken: a later silence is a new one, and will be told.
    m_silence.stop();
    m_silenceSaid.reset();
    const QByteArray datagram = m_endpoint->GetData();
    ParseChallengeReply(m_state, datagram);
    const ServerDatagram read = ReadServerDatagram(datagram);
    m_sentUtf8 = m_sentUtf8 || HoldsUtf8(read.Text);
    m_replies.Add(read, Clock::Current().NowMs());
    if (m_replies.IsReading() && !m_quiet.isActive())
        m_quiet.start(ReplyAssembler::QuietGapMs);
    // Last: a handler may send at once what waited for the server, with the challenge just read.
    emit Answered();
}

// Timers are not moved for every datagram of a long reply: when the time is up, the reply has
// either been quiet for the whole gap or the check comes again when it will have been.
void ChallengeSession::QuietCheck()
{
    if (!m_replies.IsReading())
        return;
    const qint64 remaining = m_replies.QuietInMs(Clock::Current().NowMs());
    if (remaining > 0) {
        m_quiet.start(static_cast<int>(remaining));
        return;
    }
    m_replies.Finish();
    EndBatch();
}

// The window shows a batch of replies once it ends; text passed on by a reply's end outside an
// arrival (a character held back, then the quiet) is a batch of its own.
void ChallengeSession::EndBatch()
{
    if (!std::exchange(m_textUnhandled, false))
        return;
    emit ReplyBatchEnded();
}

// Each reply answers the oldest command still unanswered.
void ChallengeSession::ReplyCompleted(const ReplyAssembler::Whole &reply)
{
    m_quiet.stop();
    const bool answersCommand = !m_unanswered.isEmpty();
    const QString password = answersCommand ? m_unanswered.takeFirst() : m_lastSent;
    const std::optional<Refusal> refusal = ReadRefusal(reply.Text, reply.Rejected);
    if (!refusal) {
        // Only a reply to a command sent with it shows the password was taken; one the server
        // sent unasked shows nothing.
        const quint64 generation = m_generation;
        if (answersCommand)
            emit PasswordTaken(password);
        if (generation == m_generation && m_reading == ReplyReading::Whole)
            emit ReplyComplete(reply.Text);
        return;
    }
    // A stale challenge's "Bad rcon_password." is no refusal of the password: the server did not
    // read it.
    if (refusal->StaleChallenge && !m_renewed) {
        RenewChallenge();
        emit ChallengeRenewed(refusal->Words);
        return;
    }
    SayRefused(*refusal, password);
}

void ChallengeSession::SayRefused(const Refusal &refusal, const QString &password)
{
    ServerRefusal said;
    said.Words = refusal.Words;
    if (refusal.WrongPassword || refusal.Banned) {
        said.What = refusal.Banned ? ServerRefusal::Kind::Ban : ServerRefusal::Kind::Password;
        said.Lately = m_refusals.Refused(password, refusal.Banned, Clock::Current().NowMs());
        said.BanAfter = ReHldsBanAfter;
    }
    emit Refused(said);
}

void ChallengeSession::RenewChallenge()
{
    m_renewed = true;
    AwaitAnswer(Silence::Challenge);
    // Inside an arrival or a timer: no event pass here, unlike the request that begins a session.
    m_endpoint->SendData(ChallengeRequestPacket());
}

// A request went out: unless an earlier one is still waiting, or the silence is already told, the
// wait for its answer begins. A command's wait outlasts the challenge's it finds running.
void ChallengeSession::AwaitAnswer(Silence request)
{
    if (m_silenceSaid == Silence::Command || (m_silenceSaid == Silence::Challenge && request == Silence::Challenge))
        return;
    if (m_silence.isActive() && !(request == Silence::Command && m_awaited == Silence::Challenge))
        return;
    m_awaited = request;
    m_silence.start();
}

void ChallengeSession::SilenceRanOut()
{
    // What went unanswered this long is taken for lost: a late reply answers nothing known.
    if (m_awaited == Silence::Command)
        m_unanswered.clear();
    m_silenceSaid = m_awaited;
    emit Silent(m_awaited);
}
