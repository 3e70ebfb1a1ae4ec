#include "replyloglines.h"

#include <algorithm>
#include <utility>

namespace {

// The index of the last of the ascending values that is at most the value given: the line that
// holds a row or a position, from where each line starts.
qsizetype LastAtOrBefore(const QList<qsizetype> &starts, qsizetype value)
{
    return std::upper_bound(starts.cbegin(), starts.cend(), value) - starts.cbegin() - 1;
}

} // namespace

ReplyLogLines::ReplyLogLines(RowsOfLine rowsOf) : m_rowsOf(std::move(rowsOf)) {}

QStringView ReplyLogLines::LineText(qsizetype line) const
{
    const qsizetype start = m_lineStart.at(line);
    qsizetype end = line + 1 < LineCount() ? m_lineStart.at(line + 1) : m_text.size();
    if (end > start && m_text.at(end - 1) == QLatin1Char('\n'))
        --end;
    return QStringView(m_text).mid(start, end - start);
}

qsizetype ReplyLogLines::LineOfRow(qsizetype row) const
{
    return LastAtOrBefore(m_firstRow, row);
}

qsizetype ReplyLogLines::LineOfPosition(qsizetype position) const
{
    return LastAtOrBefore(m_lineStart, position);
}

qsizetype ReplyLogLines::Append(const QString &text)
{
    const qsizetype openLine = LineCount() - 1;
    qsizetype searchFrom = m_text.size();
    m_text += text;
    for (;;) {
        const qsizetype lineEnd = m_text.indexOf(QLatin1Char('\n'), searchFrom);
        const qsizetype end = lineEnd < 0 ? m_text.size() : lineEnd;
        while (end - m_lineStart.last() > LongestPart) {
            qsizetype split = m_lineStart.last() + LongestPart;
            if (m_text.at(split).isLowSurrogate())
                --split; // a character never parts
            m_lineStart.append(split);
        }
        if (lineEnd < 0)
            break;
        m_lineStart.append(lineEnd + 1);
        searchFrom = lineEnd + 1;
    }
    m_firstRow.resize(m_lineStart.size());
    CountRowsFrom(openLine);
    return openLine;
}

void ReplyLogLines::CountRows()
{
    CountRowsFrom(0);
}

QString ReplyLogLines::Clear()
{
    m_lineStart = {0};
    m_firstRow = {0};
    m_rowCount = 1;
    return std::exchange(m_text, QString());
}

void ReplyLogLines::CountRowsFrom(qsizetype firstLine)
{
    qsizetype row = m_firstRow.at(firstLine);
    for (qsizetype line = firstLine; line < LineCount(); ++line) {
        m_firstRow[line] = row;
        row += m_rowsOf(LineText(line));
    }
    m_rowCount = row;
}
