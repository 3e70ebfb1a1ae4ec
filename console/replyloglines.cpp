/*
 * Keeps the log's lines as ascending lists of starts and first rows, so that a row or a position
 * is found by binary search. Append extends the open last line, splits what is new and counts rows
 * from that line on; DropOldest then takes whole lines, or part of one, off the front. The stored
 * numbers are not rewritten after a drop: the two Gone counters grow instead, and are subtracted
 * on reading and added before a search. There is at least one line, even in an empty log.
 */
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

// Two characters at least, so that a surrogate pair fits whole within the limit.
ReplyLogLines::ReplyLogLines(RowsOfLine rowsOf, qsizetype mostCharacters, qsizetype mostLines)
    : m_rowsOf(std::move(rowsOf)), m_mostCharacters(std::max<qsizetype>(mostCharacters, 2)),
      m_mostLines(std::max<qsizetype>(mostLines, 1))
{
}

QStringView ReplyLogLines::LineText(qsizetype line) const
{
    const qsizetype start = LineStart(line);
    qsizetype end = line + 1 < LineCount() ? LineStart(line + 1) : m_text.size();
    // A part split off a long line has no break at its end, so nothing is taken from it.
    if (end > start && m_text.at(end - 1) == QLatin1Char('\n'))
        --end;
    return QStringView(m_text).mid(start, end - start);
}

qsizetype ReplyLogLines::LineOfRow(qsizetype row) const
{
    return LastAtOrBefore(m_firstRow, row + m_rowsGone);
}

qsizetype ReplyLogLines::LineOfPosition(qsizetype position) const
{
    return LastAtOrBefore(m_lineStart, position + m_charactersGone);
}

qsizetype ReplyLogLines::Append(const QString &text)
{
    const qsizetype openLine = LineCount() - 1;
    // Breaks in the older text have been found already, so the search starts at the new text.
    qsizetype searchFrom = m_text.size();
    m_text += text;
    for (;;) {
        const qsizetype lineEnd = m_text.indexOf(QLatin1Char('\n'), searchFrom);
        const qsizetype end = lineEnd < 0 ? m_text.size() : lineEnd;
        // Each split opens a new last line, so the test measures only the remainder: 150,000
        // characters without a break become parts of 65,536, 65,536 and 18,928.
        while (end - LineStart(LineCount() - 1) > LongestPart) {
            qsizetype split = LineStart(LineCount() - 1) + LongestPart;
            if (m_text.at(split).isLowSurrogate())
                --split; // a character never parts
            m_lineStart.append(split + m_charactersGone);
        }
        if (lineEnd < 0)
            break;
        // Text that ends in a break leaves an empty open line: "a" and a break give starts 0 and
        // 2.
        m_lineStart.append(lineEnd + 1 + m_charactersGone);
        searchFrom = lineEnd + 1;
    }
    // CountRowsFrom writes by index, so the list needs its full length first; the open line's own
    // first row still stands.
    m_firstRow.resize(m_lineStart.size());
    CountRowsFrom(openLine);
    return openLine;
}

ReplyLogLines::Dropped ReplyLogLines::DropOldest(QString *droppedText)
{
    qsizetype lines = 0;
    const auto keptFrom = [this](qsizetype line) { return m_text.size() - LineStart(line); };
    // The last line is never dropped whole, so it alone can still be over the character limit
    // afterwards, which is when it is cut.
    while (lines + 1 < LineCount() && (keptFrom(lines) > m_mostCharacters || LineCount() - lines > m_mostLines))
        ++lines;
    qsizetype firstKept = LineStart(lines);
    const bool cut = keptFrom(lines) > m_mostCharacters;
    if (cut) {
        firstKept = m_text.size() - m_mostCharacters;
        if (m_text.at(firstKept).isLowSurrogate())
            ++firstKept; // a character never parts
    }
    if (firstKept == 0)
        return {};

    Dropped dropped{lines, firstKept, 0};
    if (droppedText)
        *droppedText = m_text.first(firstKept);
    const qsizetype rowsGoneBefore = m_rowsGone;
    // Read before the lists lose their heads, while the index still means the first line kept.
    m_rowsGone = m_firstRow.at(lines);
    m_text.remove(0, firstKept); // in place: the string's start moves on
    m_charactersGone += firstKept;
    m_lineStart.remove(0, lines);
    m_firstRow.remove(0, lines);
    if (cut) {
        // What was left of the line starts row 0; the lines after it keep their rows.
        m_lineStart.first() = m_charactersGone;
        const qsizetype rowsAfter = LineCount() > 1 ? m_firstRow.at(1) : m_rowCount;
        // The shortened line may wrap differently, so its rows are counted again and taken back
        // from the row after it: if that is row 10 and 4 rows remain, 6 are gone.
        m_rowsGone = rowsAfter - m_rowsOf(LineText(0));
        m_firstRow.first() = m_rowsGone;
    }
    dropped.Rows = m_rowsGone - rowsGoneBefore;
    return dropped;
}

void ReplyLogLines::CountRows()
{
    CountRowsFrom(0);
}

QString ReplyLogLines::Clear()
{
    // One empty line of one row remains, and both counters return to zero together with the lists
    // that count from them.
    m_lineStart = {0};
    m_firstRow = {0};
    m_rowCount = 1;
    m_charactersGone = 0;
    m_rowsGone = 0;
    return std::exchange(m_text, QString());
}

void ReplyLogLines::CountRowsFrom(qsizetype firstLine)
{
    // Relies on the first row of firstLine being right already; the total, like the entries,
    // includes the rows gone.
    qsizetype row = m_firstRow.at(firstLine);
    for (qsizetype line = firstLine; line < LineCount(); ++line) {
        m_firstRow[line] = row;
        row += m_rowsOf(LineText(line));
    }
    m_rowCount = row;
}
