#pragma once

#include "clock.h"
#include "commandhistory.h"
#include "playertable.h"
#include "remotesession.h"

#include <QObject>
#include <QString>

#include <functional>

// What the console window does over time, without its widgets: the session with one server,
// Auto-Status's poll (tmrStat), the commands sent in this run, and the log's text, put together
// from the server's replies and the console's own lines. The window passes on what is typed and
// clicked, and shows what this tells it.
class ConsoleController : public QObject
{
    Q_OBJECT

public:
    static constexpr int StatusPollMs = 5000;
    static constexpr int AnswerWaitSeconds = 5;
    static constexpr int ReplyQuietMs = 300;
    // A reply longer than this is no player table (one of 64 long names is some 8 KB).
    static constexpr qsizetype LongestTableReply = 64 * 1024;

    enum class AutoStatus {
        On,
        Off,
        NotConnected, // asked for while no session is open: it stays off
    };

    // Every command and poll goes with the password as password() gives it at that moment: what
    // the window last took from its password box (never a half-typed text). Nothing goes with a
    // password the server has refused (the session holds it back), nor with an empty one, which a
    // server would count as a wrong password.
    ConsoleController(std::function<QString()> password, QObject *parent);

    // Empties the log, then opens a session with the server; guess is the protocol it last spoke,
    // where that is known. A name is looked up meanwhile: the log says so when that takes a while,
    // and what is sent waits for it.
    RemoteSession::OpenResult Connect(const QString &host, quint16 port, RconProtocol guess = RconProtocol::Unknown);
    // What became of a command handed to Send.
    enum class SendAnswer {
        Sent,          // to the session (or nowhere, before any Connect), and into the history
        EmptyPassword, // not sent, nor put in the history: the password box is empty
        Withheld,      // not sent, the log says why (a refused password, a ban, a character); in the history
    };
    // The command as typed, to the session once it has been opened.
    SendAnswer Send(const QString &command);
    // A command of the console's own (the players window's), not typed: the log shows it as a
    // line of the console's own as it goes, then it is sent as a typed one is, but kept out of
    // the history.
    SendAnswer SendOwn(const QByteArray &command);
    // Text typed for the server (a message), in the bytes commands are sent in.
    QByteArray CommandBytes(const QString &text) const;
    // While on, every reply that holds a player table is passed on whole (PlayerTableRead): at
    // its last line, once ReplyQuietMs pass without more of it, or when the next reply begins.
    void ReadPlayerTables(bool on);
    // Closes the session and empties the log.
    void Disconnect();
    // Closes the session, the log kept: the program is ending.
    void Close();
    bool IsConnected() const;
    AutoStatus ToggleAutoStatus();
    // Said in the log once the log has begun to drop its oldest lines.
    void SayOldestDropped(qsizetype mostCharacters);
    // The commands sent in this run, for Up and Down in the command box.
    CommandHistory &History() { return m_history; }
    // Empties the log, as Connect and Disconnect do, and as the user may at any time.
    void ClearLog();

signals:
    void LogAppended(const QString &text);
    void LogCleared();
    // The server ended the session, or its name named no computer; the log says why.
    void SessionEnded();
    // A whole reply that holds a player table, while ReadPlayerTables is on.
    void PlayerTableRead(const PlayerTable &table);
    // The server has taken this password (for the keyring, where the user asked).
    void PasswordTaken(const QString &password);
    void ProtocolFound(RconProtocol protocol);
    // A silence or a refusal: what was found of the server may no longer hold.
    void ProtocolInDoubt();
    // An Auto-Status tick found no session ever opened. Not said again while a handler of it runs.
    void NoChallengeSent();

private:
    void TakeReplyText(const QByteArray &text, bool beginsReply);
    void ShowPendingReplies();
    void AppendLine(const QString &line);
    void SayChallengeRenewed();
    void SayRefused(const ServerRefusal &refusal);
    void SayWithheld(SendResult withheld);
    void SayNotSent(const QString &why);
    void SayPollWithheld(const QString &why);
    void SayNoAnswer(RemoteSession::Silence after);
    void EndSession(const QString &why);
    void PollStatus();
    void CollectTableText(const QByteArray &text, bool beginsReply);
    void CheckTableEnded();
    void PassTable();

    std::function<QString()> m_password;
    RemoteSession *m_session = nullptr; // its endpoint is wsk
    ClockTimer *tmrStat = nullptr;
    CommandHistory m_history;
    // The log text of the replies of the batch being read, shown when the batch ends.
    QString m_pendingReplies;
    bool m_logLineOpen = false; // the log, with the replies pending, ends inside a line
    bool m_noChallengeSaid = false;
    QString m_pollWithheldSaid; // why a poll last sent nothing, since one last went, or Connect
    bool m_polling = false;     // inside a poll's Send: what the session says of it is the poll's
    bool m_readingTables = false;
    QByteArray m_tableReply; // the reply being read, for its table; dropped past LongestTableReply
    bool m_tableReplyTooLong = false;
    ClockTimer *m_tableQuiet = nullptr;
};
