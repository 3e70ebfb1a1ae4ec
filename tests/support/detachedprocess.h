#pragma once

#include <QProcess>

// The process is started with no controlling terminal (no console on Windows), as from cron: a
// program that would ask on the terminal finds none, whoever runs the tests.
void StartWithoutTerminal(QProcess &process);
