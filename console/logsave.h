#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Saving the reply log to a file of the user's choice: the file dialog, and the write.

// The file the user picks, starting from the suggested path; empty when the user cancels.
QString AskWhereToSaveLog(QWidget *parent, const QString &suggested);
// Tests answer the dialog here instead; an empty asker shows the dialog again.
using SavePathAsker = std::function<QString(const QString &suggested)>;
void SetSavePathAsker(SavePathAsker asker);

// A name for a log of the given server saved now, in the user's documents folder:
// "rcon-127.0.0.1-27015-20270104-1349.txt"; "rcon-log-..." when no server is named.
QString SuggestedLogPath(const QString &server);

// The text as UTF-8, all or nothing. Nothing when it is on the disk, else why not.
std::optional<QString> SaveLogFile(const QString &path, const QString &text);
