#include "consolecontroller.h"

#include "ansi.h"
#include "appinfo.h"
#include "consoletext.h"

#include <QScopedValueRollback>

#include <utility>

ConsoleController::ConsoleController(std::function<QByteArray()> password, QObject *parent)
    : QObject(parent), m_password(std::move(password))
{
    m_session = NewRemoteSession(QStringLiteral("wsk"), ReplyReading::Streamed, this);
    m_session->SetSilenceSeconds(AnswerWaitSeconds);
    tmrStat = new ClockTimer(this);
    tmrStat->setObjectName(QStringLiteral("tmrStat"));
    tmrStat->setInterval(StatusPollMs);

    connect(m_session, &RemoteSession::ReplyText, this, &ConsoleController::TakeReplyText);
    connect(m_session, &RemoteSession::ReplyBatchEnded, this, &ConsoleController::ShowPendingReplies);
    connect(m_session, &RemoteSession::ChallengeRenewed, this, &ConsoleController::SayChallengeRenewed);
    connect(m_session, &RemoteSession::Silent, this, &ConsoleController::SayNoAnswer);
    connect(m_session, &RemoteSession::SessionNote, this, &ConsoleController::AppendLine);
    connect(m_session, &RemoteSession::Closed, this, &ConsoleController::EndSession);
    connect(tmrStat, &ClockTimer::timeout, this, &ConsoleController::PollStatus);
}

RemoteSession::OpenResult ConsoleController::Connect(const QString &host, quint16 port)
{
    ClearLog();
    return m_session->Open(host, port, m_password());
}

void ConsoleController::Send(const QString &command)
{
    if (m_session->HasOpened())
        m_session->Send(ToAnsi(command), m_password());
    m_history.Add(command);
}

void ConsoleController::Disconnect()
{
    m_session->Close();
    ClearLog();
}

void ConsoleController::Close()
{
    if (m_session->IsOpen())
        m_session->Close();
}

bool ConsoleController::IsConnected() const
{
    return m_session->IsOpen();
}

ConsoleController::AutoStatus ConsoleController::ToggleAutoStatus()
{
    if (tmrStat->isActive()) {
        tmrStat->stop();
        return AutoStatus::Off;
    }
    if (!m_session->IsOpen())
        return AutoStatus::NotConnected;
    tmrStat->start();
    return AutoStatus::On;
}

void ConsoleController::PollStatus()
{
    if (!m_session->HasOpened()) {
        if (m_noChallengeSaid)
            return; // the box of an earlier tick is still open
        const QScopedValueRollback saying(m_noChallengeSaid, true);
        emit NoChallengeSent();
        return;
    }
    // Disconnect ends all traffic: the poll stays on, and goes on after the next Connect, but a
    // tick in between sends nothing (the password box may hold another server's by then).
    if (!m_session->IsOpen())
        return;
    m_session->Send("status", m_password());
}

// The server's text joins the log as it comes; a reply begins under the banner line, which
// stands on a line of its own.
void ConsoleController::TakeReplyText(const QByteArray &text, bool beginsReply)
{
    if (beginsReply) {
        static const QString banner = ReplyLogText(ReplyBanner());
        if (m_logLineOpen)
            m_pendingReplies += QLatin1Char('\n');
        m_pendingReplies += banner;
    }
    const QString shown = ReplyLogText(text);
    m_pendingReplies += shown;
    if (!shown.isEmpty())
        m_logLineOpen = !shown.endsWith(QLatin1Char('\n'));
    else if (beginsReply)
        m_logLineOpen = false;
}

// The console's batching: the replies of one batch (a pass of the endpoint, or one TCP read) go
// into the log in one insertion, which lays out, shapes and scrolls once.
void ConsoleController::ShowPendingReplies()
{
    if (!m_pendingReplies.isEmpty())
        emit LogAppended(std::exchange(m_pendingReplies, QString()));
}

void ConsoleController::ClearLog()
{
    m_pendingReplies.clear(); // what came before the log was emptied never shows after it
    m_logLineOpen = false;
    emit LogCleared();
}

// A line of the console's own in the log, after what the server has sent so far.
void ConsoleController::AppendLine(const QString &line)
{
    ShowPendingReplies();
    emit LogAppended((m_logLineOpen ? QStringLiteral("\n") : QString()) + line + QLatin1Char('\n'));
    m_logLineOpen = false;
}

void ConsoleController::SayChallengeRenewed()
{
    AppendLine(QStringLiteral("The server no longer knew this console's challenge, so a new one has been asked for. "
                              "The command was not run: send it again."));
}

// Said once per silence, in the log; the console stays connected, as a server that ignores the
// challenge may still answer commands.
void ConsoleController::SayNoAnswer(RemoteSession::Silence after)
{
    if (after == RemoteSession::Silence::Challenge) {
        AppendLine(QStringLiteral("No answer from %1 to the challenge in %2 seconds. Some servers never answer it: the "
                                  "next command will show whether this one takes commands.")
                       .arg(m_session->ServerName())
                       .arg(AnswerWaitSeconds));
        return;
    }
    AppendLine(QStringLiteral("No answer from %1 in %2 seconds. Check the address, the port and the password.")
                   .arg(m_session->ServerName())
                   .arg(AnswerWaitSeconds));
}

// The server ended the session: the log keeps what it said and says why.
void ConsoleController::EndSession(const QString &why)
{
    AppendLine(why);
    m_session->Close();
    emit SessionEnded();
}
