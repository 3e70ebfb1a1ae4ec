#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The commands sent in this run, for Up and Down in the command box, as in a shell: Up steps to
// older ones from the newest, Down back to newer ones and past the newest to an empty box. Kept
// in memory only, never written anywhere: a command can hold a password.
class CommandHistory
{
public:
    // A command sent; one that repeats the newest is kept once. The next step starts afresh
    // from the newest.
    void Add(const QString &command);
    // The text for the box, or nothing where there is no step to take.
    std::optional<QString> Older();
    std::optional<QString> Newer();

private:
    QStringList m_commands;
    qsizetype m_position = 0; // m_commands.size(): past the newest
};
