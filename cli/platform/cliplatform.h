#pragma once

#include <QString>

#include <optional>

// What the command-line client does differently on each system, one file each.

// Before anything is written: a reader that goes away is told by a failed write, not by a signal.
void PrepareStandardStreams();
// Writes text to standard output: UTF-8 on POSIX whatever the locale; on a Windows console in
// the console's own writing, elsewhere UTF-8. False once nobody reads it any more (a closed pipe,
// a closed descriptor).
bool WriteStandardOutput(const QString &text);
// Writes text to standard error, as WriteStandardOutput writes.
void WriteStandardError(const QString &text);
// Asks on the controlling terminal (the console on Windows), not on standard input, so that
// commands may come from there: the prompt, then a line typed without echo. Nothing when there
// is no terminal to ask on.
std::optional<QString> AskWithoutEcho(const QString &prompt);
// Whether users other than the file's owner may read it. Windows keeps access lists, which this
// does not judge: false there.
bool ReadableByOthers(const QString &path);
