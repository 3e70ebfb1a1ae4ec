#pragma once

#include <QString>

#include <optional>

// What a program's command line asks before its window opens. --help and --version are answered
// on standard output; an unknown option gets a one-line error and the hint to --help on standard
// error. Qt's own options (-platform, -style, ...) pass through to QApplication, and other
// arguments are ignored, as they always were. Returns the exit code when the program ends here,
// nothing when it goes on to open its window.
std::optional<int> AnswerCommandLine(int argc, char *argv[], const QString &name, const QString &version,
                                     const QString &description);
