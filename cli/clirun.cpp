#include "clirun.h"

#include "ansi.h"
#include "challengesession.h"
#include "endpoint.h"
#include "replyassembler.h"
#include "replyoutput.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QString EndpointName = QStringLiteral("wsk");

} // namespace

CliRun::CliRun(CliOptions options, QString password, Streams streams, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_password(std::move(password)), m_streams(std::move(streams))
{
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &ClockTimer::timeout, this, &CliRun::DeadlinePassed);
}

ExitStatus CliRun::Run()
{
    MakeSession();
    const ExitStatus status = AskServer();
    m_session->Close();
    return status;
}

// The protocol found by the session, or the one asked for. Each reads whole replies: a command's
// reply is written once it has all come, and the next command goes after it.
void CliRun::MakeSession()
{
    switch (m_options.protocol) {
    case CliProtocol::Auto:
        m_session = NewRemoteSession(EndpointName, ReplyReading::Whole, this);
        break;
    case CliProtocol::Udp:
        m_session = new ChallengeSession(EndpointName, ReplyReading::Whole, this);
        break;
    case CliProtocol::Tcp: {
        auto *tcp = new SourceSession(ReplyReading::Whole, this);
        connect(tcp, &SourceSession::Unreachable, this, &CliRun::TcpUnreachable);
        connect(tcp, &SourceSession::AuthAnswered, this, [this] { m_spoken = m_heard = true; });
        m_session = tcp;
        break;
    }
    }
    // The run's deadline says a silence; the session's own comes no sooner.
    m_session->SetSilenceSeconds(static_cast<int>(std::ceil(m_options.timeoutMs / 1000.0)) + 1);
    connect(m_session, &RemoteSession::ReplyComplete, this, &CliRun::ReplyArrived);
    connect(m_session, &RemoteSession::Refused, this, &CliRun::SayRefused);
    connect(m_session, &RemoteSession::ChallengeRenewed, this, &CliRun::ChallengeRenewed);
    connect(m_session, &RemoteSession::NotSent, this,
            [this](const QString &why) { Finish(ExitStatus::BadCommandLine, QStringLiteral("Not sent: ") + why); });
    connect(m_session, &RemoteSession::SessionNote, this, [this](const QString &line) {
        m_spoken = true;
        if (m_options.verbose)
            m_streams.message(line);
    });
    connect(m_session, &RemoteSession::Closed, this, &CliRun::SessionClosed);
    // The answer to a new challenge request is a datagram the session reads before this does.
    if (auto *endpoint = m_session->findChild<DatagramEndpoint *>(EndpointName))
        connect(endpoint, &DatagramEndpoint::DataArrival, this, &CliRun::DatagramArrived);
}

// Opens the session and waits while the commands go and their answers come. The first command's
// time begins before the name is looked up, so that the lookup counts in it. The session that
// finds the protocol looks a name up itself, and holds what is sent meanwhile; for a protocol
// given, the name is looked up here first.
ExitStatus CliRun::AskServer()
{
    m_deadline.start(static_cast<int>(std::max<qint64>(1, m_options.timeoutMs - m_spentBefore)));
    if (m_options.protocol == CliProtocol::Auto) {
        connect(m_session, &RemoteSession::OpenFailed, this,
                [this](RemoteSession::OpenResult result, const QString &why) { OpenEnded(result, why); });
        OpenEnded(m_session->Open(m_options.host, m_options.port, m_password));
    } else {
        connect(&m_lookup, &ServerLookup::Found, this, &CliRun::OpenAt);
        connect(&m_lookup, &ServerLookup::NotFound, this,
                [this](const QString &why) { OpenEnded(RemoteSession::OpenResult::HostNotFound, why); });
        if (const QHostAddress literal = m_lookup.Begin(m_options.host.trimmed()); !literal.isNull())
            OpenAt(literal);
    }
    if (m_status)
        return *m_status;
    m_loop.exec();
    return m_status.value_or(ExitStatus::Answered);
}

void CliRun::OpenAt(const QHostAddress &address)
{
    const RemoteSession::OpenResult opened =
        m_options.protocol == CliProtocol::Udp
            ? static_cast<ChallengeSession *>(m_session)->OpenAt(m_options.host, address, m_options.port, m_password)
            : static_cast<SourceSession *>(m_session)->OpenAt(m_options.host, address, m_options.port, m_password);
    OpenEnded(opened);
}

// The first command goes once the session is open, or, while its name is looked up, waits in it.
void CliRun::OpenEnded(RemoteSession::OpenResult result, const QString &why)
{
    switch (result) {
    case RemoteSession::OpenResult::HostNotFound:
        return Finish(ExitStatus::NotFound,
                      why.isEmpty() ? QStringLiteral("cannot find the server %1: the name is not known. Check its "
                                                     "spelling, and this computer's name service.")
                                          .arg(m_options.host)
                                    : why);
    case RemoteSession::OpenResult::NoLocalPort:
        return Finish(
            ExitStatus::NotFound,
            QStringLiteral("this computer gave no local UDP port to talk to %1 from.").arg(m_session->ServerName()));
    case RemoteSession::OpenResult::Opened:
        if (!m_opened) {
            m_opened = true;
            QTimer::singleShot(0, this, &CliRun::SendNext);
        }
        return;
    }
}

void CliRun::SendNext()
{
    if (m_status)
        return;
    if (m_options.commandsFromInput)
        m_current = m_streams.nextInputCommand();
    else if (m_nextCommand < m_options.commands.size())
        m_current = m_options.commands.at(m_nextCommand++);
    else
        m_current.reset();
    if (!m_current)
        return Finish(ExitStatus::Answered);
    if (!m_deadline.isActive()) // the first command's began before the name lookup
        m_deadline.start(m_options.timeoutMs);
    m_renewals = 0;
    m_awaiting = true;
    SendCurrent();
}

void CliRun::SendCurrent()
{
    if (m_status)
        return;
    switch (m_session->Send(*m_current, m_password)) {
    case SendResult::Sent:
        return;
    case SendResult::Unsendable: // NotSent has said why
        return Finish(ExitStatus::BadCommandLine);
    case SendResult::PasswordRefused:
        return Finish(ExitStatus::Refused,
                      QStringLiteral("%1 not sent: the server refused the password.").arg(CurrentCommand()));
    case SendResult::Banned:
        return Finish(
            ExitStatus::Refused,
            QStringLiteral("%1 not sent: the server has banned this computer's address.").arg(CurrentCommand()));
    }
}

// Each reply answers the command sent last: the next goes only once it has come whole.
void CliRun::ReplyArrived(const QByteArray &text)
{
    m_spoken = m_heard = true;
    if (m_status || !m_awaiting)
        return;
    if (text.size() >= ReplyAssembler::LongestWholeReply)
        return Finish(ExitStatus::ServerFault,
                      QStringLiteral("the reply to %1 passed %2 MB, which no command's output does; the run ends.")
                          .arg(CurrentCommand())
                          .arg(ReplyAssembler::LongestWholeReply >> 20));
    m_awaiting = false;
    m_deadline.stop();
    const QString shown = ReplyOutputText(text);
    // Nobody reads any more: the run ends without a word.
    if (!shown.isEmpty() && !m_streams.output(shown))
        return Finish(ExitStatus::Answered);
    QTimer::singleShot(0, this, &CliRun::SendNext);
}

// A refused password goes no more: the rest of the commands would only be refused with it, and
// servers ban an address after a few.
void CliRun::SayRefused(const ServerRefusal &refusal)
{
    m_spoken = m_heard = true;
    const QString words = FromServerText(refusal.Words);
    switch (refusal.What) {
    case ServerRefusal::Kind::Password: {
        // Over TCP the server gives no words, and the session's own say it already.
        const QString refused = QStringLiteral("The server refused the password");
        const QString said = words.startsWith(refused) ? words : refused + QStringLiteral(": ") + words;
        const QString count = RefusalCountText(refusal);
        return Finish(ExitStatus::Refused, QStringLiteral("%1%2 Nothing more is sent with it.")
                                               .arg(said, count.isEmpty() ? QString() : QLatin1Char(' ') + count));
    }
    case ServerRefusal::Kind::Ban:
        return Finish(ExitStatus::Refused,
                      QStringLiteral("the server has banned this computer's address: %1").arg(words));
    case ServerRefusal::Kind::Other:
        return Finish(ExitStatus::Refused, QStringLiteral("the server refused %1: %2").arg(CurrentCommand(), words));
    }
}

// The server did not know the challenge the command went with (it restarted, or the command went
// before the challenge's answer came): it did not run it, and it goes again with the new one.
void CliRun::ChallengeRenewed()
{
    if (m_status || !m_awaiting)
        return;
    if (++m_renewals > MostChallengeRenewals)
        return Finish(ExitStatus::ServerFault,
                      QStringLiteral("the server refused the challenge it gave %1 times in a row; the run ends.")
                          .arg(MostChallengeRenewals + 1));
    m_sendOnNextDatagram = true;
}

void CliRun::DatagramArrived()
{
    m_heard = true;
    if (std::exchange(m_sendOnNextDatagram, false))
        QTimer::singleShot(0, this, &CliRun::SendCurrent);
}

// The run's own clock decides, so that what is said does not hang on which timer fires first.
void CliRun::DeadlinePassed()
{
    if (!m_heard)
        return Finish(
            ExitStatus::NoAnswer,
            QStringLiteral("nothing answered at %1 within %2%3: check the address and the port, and that the "
                           "server is running.")
                .arg(m_session->ServerName(), Seconds(),
                     m_options.protocol == CliProtocol::Auto ? QStringLiteral(", over UDP or TCP") : QString()));
    Finish(ExitStatus::NoAnswer, QStringLiteral("no answer from %1 to %2 within %3: check that the server is running.")
                                     .arg(m_session->ServerName(), CurrentCommand(), Seconds()));
}

// Before the server has answered anything, a connection closed on the password is what servers do
// to an address they ban; after, the session ended on what the server sent.
void CliRun::SessionClosed(const QString &why)
{
    Finish(m_spoken ? ExitStatus::ServerFault : ExitStatus::Refused, why);
}

void CliRun::TcpUnreachable(const QString &why, SourceSession::Unreached how)
{
    switch (how) {
    case SourceSession::Unreached::NoConnection:
        return Finish(ExitStatus::NoAnswer, why);
    case SourceSession::Unreached::ClosedBeforeAnswer:
        return Finish(ExitStatus::Refused, why);
    case SourceSession::Unreached::NotThisProtocol:
        return Finish(ExitStatus::ServerFault, why);
    }
}

// The first status is the run's: what follows it is its consequence.
void CliRun::Finish(ExitStatus status, const QString &why)
{
    if (m_status)
        return;
    m_status = status;
    m_deadline.stop();
    if (!why.isEmpty())
        m_streams.message(why);
    m_loop.quit();
}

QString CliRun::Seconds() const
{
    const QString seconds = QString::number(m_options.timeoutMs / 1000.0);
    return seconds + (m_options.timeoutMs == 1000 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
}

QString CliRun::CurrentCommand() const
{
    return m_current ? QStringLiteral("\"%1\"").arg(*m_current) : QStringLiteral("the first command");
}
