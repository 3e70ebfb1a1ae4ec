#include "consolecontroller.h"

#include "ansi.h"
#include "appinfo.h"
#include "consoletext.h"
#include "serverreply.h"

#include <QLocale>
#include <QScopedValueRollback>

#include <utility>

ConsoleController::ConsoleController(std::function<QString()> password, QObject *parent)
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
    connect(m_session, &RemoteSession::Refused, this, &ConsoleController::SayRefused);
    connect(m_session, &RemoteSession::Silent, this, &ConsoleController::SayNoAnswer);
    connect(m_session, &RemoteSession::NotSent, this, &ConsoleController::SayNotSent);
    connect(m_session, &RemoteSession::SessionNote, this, &ConsoleController::AppendLine);
    connect(m_session, &RemoteSession::Closed, this, &ConsoleController::EndSession);
    connect(m_session, &RemoteSession::OpenFailed, this, [this](RemoteSession::OpenResult, const QString &why) {
        AppendLine(why);
        emit SessionEnded();
    });
    connect(tmrStat, &ClockTimer::timeout, this, &ConsoleController::PollStatus);
    m_tableQuiet = new ClockTimer(this);
    m_tableQuiet->setSingleShot(true);
    m_tableQuiet->setInterval(ReplyQuietMs);
    connect(m_session, &RemoteSession::ReplyText, this, &ConsoleController::CollectTableText);
    connect(m_session, &RemoteSession::ReplyBatchEnded, this, &ConsoleController::CheckTableEnded);
    connect(m_tableQuiet, &ClockTimer::timeout, this, &ConsoleController::PassTable);
    connect(m_session, &RemoteSession::PasswordTaken, this, &ConsoleController::PasswordTaken);
    connect(m_session, &RemoteSession::ProtocolFound, this, &ConsoleController::ProtocolFound);
    connect(m_session, &RemoteSession::Refused, this, &ConsoleController::ProtocolInDoubt);
    connect(m_session, &RemoteSession::Silent, this, &ConsoleController::ProtocolInDoubt);
}

RemoteSession::OpenResult ConsoleController::Connect(const QString &host, quint16 port, RconProtocol guess)
{
    ClearLog();
    m_pollWithheldSaid.clear();
    m_session->GuessProtocol(guess);
    return m_session->Open(host, port, m_password());
}

ConsoleController::SendAnswer ConsoleController::Send(const QString &command)
{
    const QString password = m_password();
    if (m_session->HasOpened() && password.isEmpty())
        return SendAnswer::EmptyPassword;
    m_history.Add(command);
    if (!m_session->HasOpened())
        return SendAnswer::Sent;
    const SendResult sent = m_session->Send(command, password);
    if (sent == SendResult::Sent)
        return SendAnswer::Sent;
    if (sent != SendResult::Unsendable) // that one the session has said
        SayWithheld(sent);
    return SendAnswer::Withheld;
}

// The command is built over the bytes the server sent (a name in its table) and what was typed
// (CommandBytes, in UTF-8); the session sends it in the server's own encoding, or says why not.
ConsoleController::SendAnswer ConsoleController::SendOwn(const QByteArray &command)
{
    const QString password = m_password();
    if (password.isEmpty())
        return SendAnswer::EmptyPassword;
    AppendLine(QStringLiteral("Sent from the players window: %1").arg(ReplyLogText(command)));
    const SendResult sent = m_session->Send(FromServerText(command), password);
    if (sent == SendResult::Sent)
        return SendAnswer::Sent;
    if (sent != SendResult::Unsendable) // that one the session has said
        SayWithheld(sent);
    return SendAnswer::Withheld;
}

QByteArray ConsoleController::CommandBytes(const QString &text) const
{
    return text.toUtf8();
}

void ConsoleController::ReadPlayerTables(bool on)
{
    m_readingTables = on;
    m_tableReply.clear();
    m_tableReplyTooLong = false;
    m_tableQuiet->stop();
}

// The reply's text is kept beside the log's, so that a table split over datagrams or packets is
// read whole.
void ConsoleController::CollectTableText(const QByteArray &text, bool beginsReply)
{
    if (!m_readingTables)
        return;
    if (beginsReply) {
        PassTable();
        m_tableReply.clear();
        m_tableReplyTooLong = false;
    }
    if (m_tableReplyTooLong)
        return;
    if (m_tableReply.size() + text.size() > LongestTableReply) {
        m_tableReply.clear();
        m_tableReplyTooLong = true;
        return;
    }
    m_tableReply += text;
    m_tableQuiet->start();
}

// A table ends with its count line (GoldSrc), "#end" (Source, CS2) or, on Xash3D FWGS, an empty
// line; others end when the reply has been quiet a moment.
void ConsoleController::CheckTableEnded()
{
    if (!m_tableReply.endsWith('\n'))
        return;
    const QByteArray text = m_tableReply.chopped(1);
    const QByteArray lastLine = text.sliced(text.lastIndexOf('\n') + 1).trimmed();
    if (IsUserCountLine(lastLine) || lastLine == "#end" ||
        (lastLine.isEmpty() && ReadPlayerTable(m_tableReply).format == ListFormat::XashStatus))
        PassTable();
}

void ConsoleController::PassTable()
{
    m_tableQuiet->stop();
    if (m_tableReply.isEmpty())
        return;
    const PlayerTable table = ReadPlayerTable(std::exchange(m_tableReply, QByteArray()));
    if (table.format != ListFormat::None)
        emit PlayerTableRead(table);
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
    const QString password = m_password();
    if (password.isEmpty())
        return SayPollWithheld(QStringLiteral("Auto-Status sends nothing while the password box is empty."));
    const QScopedValueRollback polling(m_polling, true);
    switch (m_session->Send(QStringLiteral("status"), password)) {
    case SendResult::Unsendable:
        return; // said by SayNotSent
    case SendResult::Sent:
        m_pollWithheldSaid.clear();
        return;
    case SendResult::PasswordRefused:
        return SayPollWithheld(QStringLiteral("Auto-Status sends nothing with the password the server refused: it "
                                              "waits for a corrected password."));
    case SendResult::Banned:
        return SayPollWithheld(QStringLiteral("Auto-Status sends nothing to a server that has banned this computer's "
                                              "address."));
    }
}

// Said once for each reason, until a poll goes again: the check mark stays, and the next tick
// tries again.
void ConsoleController::SayPollWithheld(const QString &why)
{
    if (std::exchange(m_pollWithheldSaid, why) == why)
        return;
    AppendLine(why);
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
    // Closed before it is shown: a line the log adds in answer begins a line of its own.
    const bool lineOpen = std::exchange(m_logLineOpen, false);
    emit LogAppended((lineOpen ? QStringLiteral("\n") : QString()) + line + QLatin1Char('\n'));
}

void ConsoleController::SayOldestDropped(qsizetype mostCharacters)
{
    AppendLine(QStringLiteral("The log keeps its newest %1 characters: from here on its oldest lines are dropped "
                              "as new ones come.")
                   .arg(QLocale(QLocale::English).toString(mostCharacters)));
}

void ConsoleController::SayChallengeRenewed()
{
    AppendLine(QStringLiteral("The server no longer knew this console's challenge, so a new one has been asked for. "
                              "The command was not run: send it again."));
}

// The server's own words are in the log already, as its reply; over TCP the session gives words
// that say it. What follows is what the console does about it.
void ConsoleController::SayRefused(const ServerRefusal &refusal)
{
    switch (refusal.What) {
    case ServerRefusal::Kind::Password:
        AppendLine(QStringLiteral("The server refused the password. %1 Nothing more goes with it: correct the "
                                  "password box, then send the command again.")
                       .arg(RefusalCountText(refusal)));
        return;
    case ServerRefusal::Kind::Ban:
        AppendLine(QStringLiteral("The server has banned this computer's address. Nothing more is sent to it; "
                                  "Connect again once its admin has lifted the ban."));
        return;
    case ServerRefusal::Kind::Other:
        return;
    }
}

void ConsoleController::SayWithheld(SendResult withheld)
{
    AppendLine(withheld == SendResult::Banned
                   ? QStringLiteral("Not sent: the server has banned this computer's address. Connect again once "
                                    "its admin has lifted the ban.")
                   : QStringLiteral("Not sent: the server refused this password. Correct the password box, then "
                                    "send the command again."));
}

// A poll's reason is said once, as the other reasons a poll sends nothing are.
void ConsoleController::SayNotSent(const QString &why)
{
    if (m_polling)
        return SayPollWithheld(QStringLiteral("Auto-Status sends nothing: ") + why);
    AppendLine(QStringLiteral("Not sent: ") + why);
}

// Said once per silence, in the log; the console stays connected, as a server that ignores the
// challenge may still answer commands.
void ConsoleController::SayNoAnswer(RemoteSession::Silence after)
{
    if (after == RemoteSession::Silence::Nowhere) {
        AppendLine(QStringLiteral("Nothing answered at %1 in %2 seconds, over UDP or TCP. Check the address and the "
                                  "port, and that the server is running. Some servers never answer the challenge yet "
                                  "take commands, and some say nothing to a wrong password.")
                       .arg(m_session->ServerName())
                       .arg(AnswerWaitSeconds));
        return;
    }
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
