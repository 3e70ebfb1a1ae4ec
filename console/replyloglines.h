#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

// The reply log's text, kept as one string and two numbers a line: where the line starts in the
// text, and its first row on screen. That is all the log holds beside its text.
//
// How many rows a line takes is the view's to say (its face and its width); the lines add them
// up, so a row leads to its line and a line to its rows without a widget. Positions count UTF-16
// units of the text. The last line is open: text appended joins it.
//
// The log is bounded, as anyone can send a console print datagrams from the server's address:
// DropOldest drops the oldest lines down to the most characters and lines it keeps. Dropping costs
// what it drops, not what is kept: the string and the lists give up their heads in place, and the
// numbers a line kept count from the log's start as it was at its last Clear.
class ReplyLogLines
{
public:
    using RowsOfLine = std::function<qsizetype(QStringView line)>; // at least 1, for an empty line too

    // A line longer than this is kept in parts of this length, each from a new row, so text added
    // to a line of megabytes without a break counts this much again, not the whole line.
    static constexpr qsizetype LongestPart = 65536;

    // A status line is some 80 characters: this is the last tens of thousands of them, 8 MB of
    // text as UTF-16. The lines' own limit bounds their two numbers (16 MB) in a log of short lines.
    static constexpr qsizetype MostCharacters = 4'000'000;
    static constexpr qsizetype MostLines = 1'000'000;

    struct Dropped {
        qsizetype Lines = 0; // whole lines; the head of the line now first may have gone as well
        qsizetype Characters = 0;
        qsizetype Rows = 0; // what was row Rows is row 0 now
        explicit operator bool() const { return Characters > 0; }
    };

    explicit ReplyLogLines(RowsOfLine rowsOf, qsizetype mostCharacters = MostCharacters,
                           qsizetype mostLines = MostLines);

    const QString &Text() const { return m_text; }
    qsizetype CharacterLimit() const { return m_mostCharacters; }
    qsizetype LineCount() const { return m_lineStart.size(); }
    qsizetype RowCount() const { return m_rowCount - m_rowsGone; }
    qsizetype LineStart(qsizetype line) const { return m_lineStart.at(line) - m_charactersGone; }
    qsizetype FirstRow(qsizetype line) const { return m_firstRow.at(line) - m_rowsGone; }
    QStringView LineText(qsizetype line) const; // without its line break
    qsizetype LineOfRow(qsizetype row) const;
    qsizetype LineOfPosition(qsizetype position) const;

    // Adds text at the end and gives the first line it changed, the one that was open: the rows
    // from that line's first row on are new.
    qsizetype Append(const QString &text);
    // Drops the oldest lines until the log holds at most the most characters and lines; a line
    // longer than all the characters kept loses its head, never half a character. The text
    // dropped goes to droppedText when given.
    Dropped DropOldest(QString *droppedText = nullptr);
    // Every line's rows again, as after the width or the face changed.
    void CountRows();
    // Empties the log and gives the text it held; the memory goes with it, not only the length.
    QString Clear();

private:
    void CountRowsFrom(qsizetype firstLine);

    RowsOfLine m_rowsOf;
    qsizetype m_mostCharacters;
    qsizetype m_mostLines;
    QString m_text;
    // Both count from the start of the log at its last Clear, the dropped lines' share included.
    QList<qsizetype> m_lineStart{0};
    QList<qsizetype> m_firstRow{0};
    qsizetype m_rowCount = 1;
    qsizetype m_charactersGone = 0;
    qsizetype m_rowsGone = 0;
};
