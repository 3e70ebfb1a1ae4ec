#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

// The reply log's text, kept as one string and two numbers a line: where the line starts in the
// text, and its first row on screen. That is all a log of tens of megabytes holds beside its text.
//
// How many rows a line takes is the view's to say (its face and its width); the lines add them
// up, so a row leads to its line and a line to its rows without a widget. Positions count UTF-16
// units of the text. The last line is open: text appended joins it.
class ReplyLogLines
{
public:
    using RowsOfLine = std::function<qsizetype(QStringView line)>; // at least 1, for an empty line too

    // A line longer than this is kept in parts of this length, each from a new row, so text added
    // to a line of megabytes without a break counts this much again, not the whole line.
    static constexpr qsizetype LongestPart = 65536;

    explicit ReplyLogLines(RowsOfLine rowsOf);

    const QString &Text() const { return m_text; }
    qsizetype LineCount() const { return m_lineStart.size(); }
    qsizetype RowCount() const { return m_rowCount; }
    qsizetype LineStart(qsizetype line) const { return m_lineStart.at(line); }
    qsizetype FirstRow(qsizetype line) const { return m_firstRow.at(line); }
    QStringView LineText(qsizetype line) const; // without its line break
    qsizetype LineOfRow(qsizetype row) const;
    qsizetype LineOfPosition(qsizetype position) const;

    // Adds text at the end and gives the first line it changed, the one that was open: the rows
    // from that line's first row on are new.
    qsizetype Append(const QString &text);
    // Every line's rows again, as after the width or the face changed.
    void CountRows();
    // Empties the log and gives the text it held; the memory goes with it, not only the length.
    QString Clear();

private:
    void CountRowsFrom(qsizetype firstLine);

    RowsOfLine m_rowsOf;
    QString m_text;
    QList<qsizetype> m_lineStart{0};
    QList<qsizetype> m_firstRow{0};
    qsizetype m_rowCount = 1;
};
