#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>

// The process is started with no controlling terminal (no console on Windows), as from cron: a
// program that would ask on the terminal finds none, whoever runs the tests.
void StartWithoutTerminal(QProcess &process);

// How a program run to its end went.
struct FinishedProcess {
    bool ran = false; // started, and ended by itself
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// The environment of a cron job running the remote-console client: RCON_PASSWORD only where a
// password is given (a null one: none).
QProcessEnvironment ClientEnvironment(const QByteArray &password);

// Runs the program without a terminal, with the input on its standard input, to its end (a minute
// at most, then it is killed and did not run), while this process's event loop serves whatever
// the test runs beside it (a practice server); whileRunning is called once the input is written.
FinishedProcess RunToEnd(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                         const QByteArray &input = {}, const std::function<void(QProcess &)> &whileRunning = {});
