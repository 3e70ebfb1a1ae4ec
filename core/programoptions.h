#pragma once

#include <QString>

class QCoreApplication;

// The command line both programs take: -h/--help and -v/--version, and otherwise no arguments
// beyond Qt's own options (-platform, -style, ...).

// When the command line asks for help or the version, prints it to standard output and ends the
// program with status 0. Call it before the QApplication: it needs no display, so it answers on a
// text console too.
void AnswerHelpOrVersion(int &argc, char *argv[], const QString &description);

// Call it once the QApplication has taken Qt's own options out of the command line: anything left
// but --help-all (the help with Qt's options) ends the program with a note on standard error and
// status 1.
void RefuseOtherArguments(const QCoreApplication &app, const QString &description);
