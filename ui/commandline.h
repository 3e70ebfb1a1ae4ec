#pragma once

#include <QString>

#include <optional>

// What a program's command line asks before its window opens. --help and --version are answered
// on standard output; an unknown option gets a one-line error and the hint to --help on standard
// error. On Windows, where the programs have no console of their own, the answer goes to the
// console they were started from, or else into a message box. Qt's own options (-platform,
// -style, ...) pass through to QApplication, and other arguments are ignored, as they always
// were. Returns the exit code when the program ends here, nothing when it goes on to open its
// window.
std::optional<int> AnswerCommandLine(int argc, char *argv[], const QString &name, const QString &version,
                                     const QString &description);

// Where no display can be opened (no desktop session, a display that does not answer), Qt would
// abort with a hint to reinstall the program: say plainly that no display could be opened and
// why, on standard error, and end with status 1. On Windows, where only a missing platform plugin
// does that, Qt's hint is right and its message box stays the only word: the program ends with
// status 1 instead of aborting. Called before the QApplication is made.
void EndPlainlyWithoutDisplay(const char *argv0);
