#pragma once

#include "clock.h"
#include "playerlist.h"
#include "remotesession.h"
#include "statspage.h"

#include <QEventLoop>
#include <QObject>
#include <QPointer>

#include <optional>

// One line for the status corner: what happened last, after its time of day. A line that names
// the page's file holds its path whole between before and after, so that a window can shorten
// the path alone to fit.
struct StatusLine {
    QString before;
    QString path;
    QString after;

    QString Whole() const { return before + path + after; }
};

// What the statistics window does over time: one session with one server, polled for its player
// list every few seconds, the page rewritten in the chosen folder for every list, and the waits
// of Stop and of closing for late replies. It holds no widgets: the window hands it the values of
// its boxes, and shows its phase and its status lines.
class StatsPoller : public QObject
{
    Q_OBJECT

public:
    enum class Phase {
        Idle,          // not polling: Start may begin
        Opening,       // inside the session's Open, which lets events be processed
        Polling,       // started (an interval of 0 asks for the challenge alone and never polls)
        Stopping,      // inside Stop's wait for the last polls' answers
        StopThenClose, // a close came during Stop's wait: the window carries it out after it
        Closing,       // inside the close's wait: nothing starts polling again
        Closed,
    };
    Q_ENUM(Phase)

    enum class StartResult {
        Started,
        HostNotFound, // the address names no computer
        NoLocalPort,  // this computer gave the session no port of its own
        NotIdle,      // already polling or stopping, or a close has begun (perhaps while opening)
    };
    Q_ENUM(StartResult)

    // What the window does once Stop returns.
    enum class AfterStop {
        Nothing,
        Close, // a close came during the wait and is the window's to carry out now
    };
    Q_ENUM(AfterStop)

    // What a close asked for now comes to.
    enum class CloseAnswer {
        Begun,         // polling has ended for good: the window saves, then calls FinishClose
        NotNow,        // during Stop's wait (carried out after it) or during the close's own wait
        AlreadyClosed, // the window may go
    };
    Q_ENUM(CloseAnswer)

    // Stop and close wait this long for replies to the last polls.
    static constexpr int StopWaitSeconds = 4;
    static constexpr int CloseWaitSeconds = 4;
    static constexpr int LongestInterval = 3600; // seconds

    explicit StatsPoller(QObject *parent = nullptr);

    // The clock behind the page's "generated on" line and the status lines' times.
    void SetClock(PageClock clock) { m_clock = std::move(clock); }

    // Each poll and each page take these as they are at that moment: they may change while polling.
    // A poll goes with no empty password, nor with one the server has refused since Start.
    void SetPassword(const QString &password) { m_password = password; }
    void SetPageTitle(const QString &title) { m_title = title; }
    void SetPageFolder(const QString &folder) { m_folder = folder; }

    // Opens the session with the server at host and port, with the password as it is now, and
    // polls it every given seconds (0 to LongestInterval; 0 asks for the challenge alone). A name
    // is looked up meanwhile: a name that names no computer is said, and polling ends.
    StartResult Start(const QString &host, quint16 port, int seconds);
    // Stops polling, waits StopWaitSeconds for the last answers (they still rewrite the page) and
    // ends the session. Only while polling.
    AfterStop Stop();
    // A close has been asked for: stops polling for good unless it has to wait.
    CloseAnswer BeginClose();
    // After BeginClose has begun one: waits for the answer to the last poll while it may still
    // come (sent within the silence time and not answered yet), CloseWaitSeconds at most, and
    // ends the session.
    void FinishClose();

    Phase CurrentPhase() const { return m_phase; }

signals:
    void PhaseChanged(StatsPoller::Phase phase);
    // A page is on the disk, in the folder last given to SetPageFolder.
    void PageWritten();
    void StatusChanged(const StatusLine &line);
    // The server took the password the polls are sent with (the session's word for it).
    void PasswordTaken(const QString &password);

private:
    void SetPhase(Phase phase);
    bool PollAnswerMayCome() const;
    void PollAnswered();
    void ChooseListCommandFor(const QString &server);
    void SayStarted(int seconds, const QString &noteWhileOpening);
    void PollTick();
    void SendListCommand();
    void ListArrived(const QByteArray &reply);
    void WriteStatsPage(const PlayerList &list);
    void SayRefused(const ServerRefusal &refusal);
    void SayChallengeRenewed(const QByteArray &words);
    void SayNoAnswer(RemoteSession::Silence after);
    void SaySessionNote(const QString &note);
    void SayNotSent(const QString &why);
    void SaySessionClosed(const QString &why);
    void SayNotOpened(RemoteSession::OpenResult result, const QString &why);
    void Say(const QString &what);
    void SayLine(const StatusLine &line);
    QString TimeOfDay() const;

    PageClock m_clock = [] { return QDateTime::currentDateTime(); };
    QString m_password;
    QString m_title;
    QString m_folder;

    Phase m_phase = Phase::Idle;
    ClockTimer tmrWeb{this};
    int m_silenceSeconds = 0;
    RemoteSession *m_session = nullptr; // its endpoint is wsk2
    // The command that lists the players: users, or status on servers without users. The choice
    // holds for the server it was made for, until Start with another address or port.
    QByteArray m_listCommand;
    QString m_listServer;
    bool m_listed = false; // the server has answered the list command with a list
    // The last poll sent and not answered yet (no list, refusal or word from the server since),
    // and when it went, on the clock's NowMs.
    bool m_pollUnanswered = false;
    qint64 m_pollSentMs = 0;
    QPointer<QEventLoop> m_closeWait; // while the close waits for that answer
    // Engaged while the session's Open runs: what the session said there, told with Start's word.
    std::optional<QString> m_noteWhileOpening;
    QString m_startWord; // Start's word, while nothing else has been said
};
