#pragma once

#include "clioptions.h"
#include "clock.h"
#include "hostlookup.h"
#include "remotesession.h"
#include "sourcesession.h"

#include <QEventLoop>
#include <QObject>

#include <functional>
#include <optional>

// One run of the command-line client: the session opened, each command sent once the one before
// it has its whole reply, each reply written out, and the status the run ends with.
class CliRun : public QObject
{
    Q_OBJECT

public:
    struct Streams {
        // Writes to standard output; false once nobody reads it.
        std::function<bool(const QString &text)> output;
        // A message for standard error, without the program's name or the line end.
        std::function<void(const QString &text)> message;
        // The next command from standard input, for a run whose commands come from there; nothing
        // at its end.
        std::function<std::optional<QString>()> nextInputCommand;
    };

    // A server that refuses the challenge it gave this often running is not to be reasoned with.
    static constexpr int MostChallengeRenewals = 3;

    CliRun(CliOptions options, QString password, Streams streams, QObject *parent = nullptr);

    ExitStatus Run();
    // Time the first command's timeout has spent already (reading a remembered password).
    void SetTimeSpentBefore(qint64 ms) { m_spentBefore = ms; }

private:
    void MakeSession();
    ExitStatus AskServer();
    void OpenAt(const QHostAddress &address);
    void OpenEnded(RemoteSession::OpenResult result, const QString &why = {});
    void SendNext();
    void SendCurrent();
    void ReplyArrived(const QByteArray &text);
    void SayRefused(const ServerRefusal &refusal);
    void ChallengeRenewed();
    void DatagramArrived();
    void DeadlinePassed();
    void SessionClosed(const QString &why);
    void TcpUnreachable(const QString &why, SourceSession::Unreached how);
    void Finish(ExitStatus status, const QString &why = {});
    QString Seconds() const;
    QString CurrentCommand() const;

    const CliOptions m_options;
    const QString m_password;
    const Streams m_streams;
    qint64 m_spentBefore = 0;
    RemoteSession *m_session = nullptr;
    QEventLoop m_loop;
    ServerLookup m_lookup; // of the name, for a protocol given
    bool m_opened = false; // the first command has been set going
    ClockTimer m_deadline;
    qsizetype m_nextCommand = 0; // of m_options.commands
    std::optional<QString> m_current;
    bool m_awaiting = false;
    bool m_spoken = false;             // the server has answered in this protocol: it knows this client
    bool m_heard = false;              // anything at all came from the server
    int m_renewals = 0;                // of the current command's challenge
    bool m_sendOnNextDatagram = false; // the new challenge's answer is awaited before the command goes again
    std::optional<ExitStatus> m_status;
};
