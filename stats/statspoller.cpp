#include "statspoller.h"

#include "ansi.h"
#include "waitseconds.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace {

const QByteArray UsersCommand("users");
// What servers without `users` list their players with.
const QByteArray StatusCommand("status");
// With nothing from the server for twice the interval, but never sooner than this, the status
// line says so.
constexpr int ShortestSilence = 5;

// The server's words as a sentence of the status line.
QString AsSentence(QString words)
{
    if (!words.isEmpty() && !QStringLiteral(".!?").contains(words.back()))
        words += QLatin1Char('.');
    return words;
}

// Over TCP the server gives no words, and the session's own say it already.
QString PasswordRefusedWords(const QString &words)
{
    const QString refused = QStringLiteral("The server refused the password");
    return words.startsWith(refused) ? words : refused + QStringLiteral(": ") + words;
}

} // namespace

StatsPoller::StatsPoller(QObject *parent) : QObject(parent)
{
    tmrWeb.setObjectName(QStringLiteral("tmrWeb"));
    m_session = NewRemoteSession(QStringLiteral("wsk2"), ReplyReading::Whole, this);
    connect(&tmrWeb, &ClockTimer::timeout, this, &StatsPoller::PollTick);
    connect(m_session, &RemoteSession::ReplyComplete, this, &StatsPoller::ListArrived);
    connect(m_session, &RemoteSession::Refused, this, &StatsPoller::SayRefused);
    connect(m_session, &RemoteSession::ChallengeRenewed, this, &StatsPoller::SayChallengeRenewed);
    connect(m_session, &RemoteSession::Silent, this, &StatsPoller::SayNoAnswer);
    connect(m_session, &RemoteSession::NotSent, this, &StatsPoller::SayNotSent);
    connect(m_session, &RemoteSession::SessionNote, this, &StatsPoller::SaySessionNote);
    connect(m_session, &RemoteSession::Closed, this, &StatsPoller::SaySessionClosed);
    connect(m_session, &RemoteSession::OpenFailed, this, &StatsPoller::SayNotOpened);
    connect(m_session, &RemoteSession::PasswordTaken, this, &StatsPoller::PasswordTaken);
}

StatsPoller::StartResult StatsPoller::Start(const QString &host, quint16 port, int seconds)
{
    if (m_phase != Phase::Idle)
        return StartResult::NotIdle;
    SetPhase(Phase::Opening);
    m_silenceSeconds = qMax(ShortestSilence, 2 * seconds);
    m_session->SetSilenceSeconds(m_silenceSeconds);
    m_noteWhileOpening.emplace();
    const RemoteSession::OpenResult opened = m_session->Open(host, port, m_password);
    const QString noteWhileOpening = *std::exchange(m_noteWhileOpening, std::nullopt);
    // A close begun during the open's event pass has ended the session, or is ending it.
    if (m_phase != Phase::Opening)
        return StartResult::NotIdle;
    switch (opened) {
    case RemoteSession::OpenResult::HostNotFound:
        SetPhase(Phase::Idle);
        return StartResult::HostNotFound;
    case RemoteSession::OpenResult::NoLocalPort:
        SetPhase(Phase::Idle);
        return StartResult::NoLocalPort;
    case RemoteSession::OpenResult::Opened:
        break;
    }
    ChooseListCommandFor(m_session->ServerName());
    SayStarted(seconds, noteWhileOpening);
    tmrWeb.setInterval(seconds * 1000);
    // An interval of 0 means no polling: a zero-interval timer would fire on every idle pass.
    if (seconds > 0)
        tmrWeb.start();
    SetPhase(Phase::Polling);
    return StartResult::Started;
}

StatsPoller::AfterStop StatsPoller::Stop()
{
    if (m_phase != Phase::Polling)
        return AfterStop::Nothing;
    tmrWeb.stop();
    // Replies to the last polls still arrive, and still rewrite the page.
    SetPhase(Phase::Stopping);
    WaitSeconds(StopWaitSeconds);
    m_session->Close();
    Say(QStringLiteral("Stopped."));
    const bool closeAsked = m_phase == Phase::StopThenClose;
    SetPhase(Phase::Idle);
    return closeAsked ? AfterStop::Close : AfterStop::Nothing;
}

StatsPoller::CloseAnswer StatsPoller::BeginClose()
{
    switch (m_phase) {
    case Phase::Closed:
        return CloseAnswer::AlreadyClosed;
    case Phase::Stopping:
        SetPhase(Phase::StopThenClose);
        return CloseAnswer::NotNow;
    case Phase::StopThenClose:
    case Phase::Closing:
        return CloseAnswer::NotNow;
    case Phase::Idle:
    case Phase::Opening:
    case Phase::Polling:
        break;
    }
    tmrWeb.stop();
    SetPhase(Phase::Closing);
    return CloseAnswer::Begun;
}

void StatsPoller::FinishClose()
{
    if (m_phase != Phase::Closing)
        return;
    // Only an answer on its way can still change the page: with none, the window goes at once.
    if (PollAnswerMayCome()) {
        const qint64 untilSilence = m_pollSentMs + m_silenceSeconds * 1000 - Clock::Current().NowMs();
        QEventLoop loop;
        m_closeWait = &loop;
        ClockTimer end;
        end.setSingleShot(true);
        end.setTimerType(Qt::PreciseTimer);
        connect(&end, &ClockTimer::timeout, &loop, &QEventLoop::quit);
        end.start(static_cast<int>(qMin<qint64>(CloseWaitSeconds * 1000, untilSilence)));
        loop.exec();
    }
    m_session->Close();
    SetPhase(Phase::Closed);
}

bool StatsPoller::PollAnswerMayCome() const
{
    return m_pollUnanswered && Clock::Current().NowMs() - m_pollSentMs < m_silenceSeconds * 1000;
}

// Whatever the server says next answers the last poll, so a close waits no longer for it.
void StatsPoller::PollAnswered()
{
    m_pollUnanswered = false;
    if (m_closeWait)
        m_closeWait->quit();
}

void StatsPoller::SetPhase(Phase phase)
{
    m_phase = phase;
    emit PhaseChanged(phase);
}

// Another server may have users where the last one had not.
void StatsPoller::ChooseListCommandFor(const QString &server)
{
    if (server == m_listServer)
        return;
    m_listServer = server;
    m_listCommand = UsersCommand;
    m_listed = false;
}

// The page stays as it is until a list comes: the challenge's answer says nothing of players.
void StatsPoller::SayStarted(int seconds, const QString &noteWhileOpening)
{
    const QString started =
        seconds > 0 ? QStringLiteral("Waiting for the first player list from %1.").arg(m_session->ServerName())
                    : QStringLiteral("Asked %1 for a challenge. An interval of 0 asks for no player list, so the "
                                     "page is left as it is.")
                          .arg(m_session->ServerName());
    Say(noteWhileOpening.isEmpty() ? started : started + QLatin1Char(' ') + noteWhileOpening);
    if (noteWhileOpening.isEmpty())
        m_startWord = started;
}

// A list command still being answered is not sent beside itself: its reply rewrites the page
// when it has all come. While the server's name is looked up no poll goes either: each would
// wait for the address, and all would go at once.
void StatsPoller::PollTick()
{
    if (!m_session->HasOpened() || m_session->LookingUp() || m_session->AwaitsReply())
        return;
    SendListCommand();
}

// A server counts a wrong password towards a ban, and an empty one is wrong on every server: what
// would only be refused again is not sent. The timer goes on, and each tick says why it sent
// nothing, so the line shows that polling goes on; the tick after the box changes sends again.
void StatsPoller::SendListCommand()
{
    if (m_password.isEmpty())
        return Say(QStringLiteral("No poll sent: the password box is empty, and a server counts an empty password as "
                                  "a wrong one."));
    switch (m_session->Send(FromAnsi(m_listCommand), m_password)) {
    case SendResult::Sent:
        m_pollUnanswered = true;
        m_pollSentMs = Clock::Current().NowMs();
        return;
    case SendResult::Unsendable: // said by SayNotSent
        return;
    case SendResult::PasswordRefused:
        return Say(QStringLiteral("No poll sent: the server refused the password in the box. Correct it, and the next "
                                  "poll uses it."));
    case SendResult::Banned:
        return Say(QStringLiteral("No poll sent: the server has banned this computer's address. Nothing more is "
                                  "polled until Stop and Start."));
    }
}

// A whole answer to the list command. Only a list changes the page: anything else says nothing of
// who is playing, so visitors never read that nobody is.
void StatsPoller::ListArrived(const QByteArray &reply)
{
    PollAnswered();
    const PlayerList list = ReadPlayerList(reply);
    if (list.format != ListFormat::None) {
        m_listed = true;
        return WriteStatsPage(list);
    }
    // A server that has listed its users has them: a stray empty answer changes nothing.
    if (list.unknownCommand && m_listCommand == UsersCommand && !m_listed) {
        m_listCommand = StatusCommand;
        Say(QStringLiteral("%1 has no users command; its status is read instead.").arg(m_listServer));
        if (tmrWeb.isActive())
            SendListCommand();
        return;
    }
    const QByteArray said = FirstLine(reply);
    Say(QStringLiteral("The answer to %1 holds no player list%2")
            .arg(FromAnsi(m_listCommand),
                 said.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + FromServerText(said)));
}

// A page that cannot be written leaves the old one in place; the next reply tries again. The line
// names the whole path, so that an empty or relative folder shows where the page went.
void StatsPoller::WriteStatsPage(const PlayerList &list)
{
    const PageStamp stamp = StampFor(m_clock(), QLocale::system());
    const QString path = StatsPagePath(m_folder);
    const std::optional<QString> failure = SaveStatsPage(path, StatsPageText(m_title, list.body, stamp));
    // The page first: what the line says is worked out after it.
    const QString whole = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (failure)
        return SayLine(
            {stamp.time + QStringLiteral(" Cannot write "), whole, QStringLiteral(": ") + *failure + QLatin1Char('.')});
    const QString players = list.players == 1 ? QStringLiteral("player") : QStringLiteral("players");
    SayLine({stamp.time + QStringLiteral(" Page written with %1 %2: ").arg(list.players).arg(players), whole,
             QStringLiteral(".")});
    emit PageWritten();
}

// A refusal leaves the page as it was: it says nothing of who is playing.
void StatsPoller::SayRefused(const ServerRefusal &refusal)
{
    PollAnswered();
    const QString words = AsSentence(FromServerText(refusal.Words));
    switch (refusal.What) {
    case ServerRefusal::Kind::Password:
        return Say(QStringLiteral("%1 %2 No poll goes with that password again: correct the password box, and the "
                                  "next poll uses it.")
                       .arg(PasswordRefusedWords(words), RefusalCountText(refusal)));
    case ServerRefusal::Kind::Ban:
        return Say(QStringLiteral("The server refused: %1 It has banned this computer's address: nothing more is "
                                  "polled until Stop and Start.")
                       .arg(words));
    case ServerRefusal::Kind::Other:
        return Say(QStringLiteral("The server refused: ") + words);
    }
}

void StatsPoller::SayChallengeRenewed(const QByteArray &words)
{
    PollAnswered();
    Say(QStringLiteral("The server no longer knew the challenge (%1); a new one has been asked for, and the next "
                       "poll uses it.")
            .arg(FromServerText(words)));
}

// Names the server being polled, as it was given at Start: the boxes may have changed since.
void StatsPoller::SayNoAnswer(RemoteSession::Silence after)
{
    if (after == RemoteSession::Silence::Nowhere)
        return Say(QStringLiteral("Nothing answered at %1 in %2 seconds, over UDP or TCP: check the address and the "
                                  "port, and that the server is running.")
                       .arg(m_session->ServerName())
                       .arg(m_silenceSeconds));
    Say(QStringLiteral("No answer from %1 in %2 seconds.").arg(m_session->ServerName()).arg(m_silenceSeconds));
}

// What the session says of itself, such as the protocol it found, follows Start's own word on
// the line while nothing else has come, rather than replacing it.
void StatsPoller::SaySessionNote(const QString &note)
{
    if (m_noteWhileOpening) {
        *m_noteWhileOpening = note;
        return;
    }
    const QString started = std::exchange(m_startWord, {});
    Say(started.isEmpty() ? note : started + QLatin1Char(' ') + note);
}

// Each tick says it again, as it says the other reasons a poll sends nothing.
void StatsPoller::SayNotSent(const QString &why)
{
    Say(QStringLiteral("No poll sent: ") + why);
}

// A server that closed on a login unanswered may have counted its password: the session then
// holds that password back, and the line says what lets the polls go again.
void StatsPoller::SaySessionClosed(const QString &why)
{
    PollAnswered();
    Say(why + (m_session->CheckPassword(m_password) == SendResult::Sent
                   ? QStringLiteral(" The next poll connects again.")
                   : QStringLiteral(" No poll goes with that password again: correct the password box, or Stop and "
                                    "Start.")));
}

// The name named no computer: polling ends, and Start may try again.
void StatsPoller::SayNotOpened(RemoteSession::OpenResult, const QString &why)
{
    Say(why);
    if (m_phase != Phase::Polling)
        return; // a wait that ends the session anyway
    tmrWeb.stop();
    SetPhase(Phase::Idle);
}

void StatsPoller::Say(const QString &what)
{
    SayLine({TimeOfDay() + QLatin1Char(' ') + what, {}, {}});
}

void StatsPoller::SayLine(const StatusLine &line)
{
    m_startWord.clear();
    emit StatusChanged(line);
}

QString StatsPoller::TimeOfDay() const
{
    return StampFor(m_clock(), QLocale::system()).time;
}
