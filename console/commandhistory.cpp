#include "commandhistory.h"

void CommandHistory::Add(const QString &command)
{
    if (!command.isEmpty() && (m_commands.isEmpty() || m_commands.constLast() != command))
        m_commands.append(command);
    m_position = m_commands.size();
}

std::optional<QString> CommandHistory::Older()
{
    if (m_position == 0)
        return std::nullopt;
    return m_commands.at(--m_position);
}

std::optional<QString> CommandHistory::Newer()
{
    if (m_position == m_commands.size())
        return std::nullopt;
    ++m_position;
    return m_position == m_commands.size() ? QString() : m_commands.at(m_position);
}
