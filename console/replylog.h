#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QFont>
#include <QList>
#include <QRawFont>
#include <QString>
#include <QTextLine>

#include <memory>
#include <optional>
#include <unordered_map>

class LogScrollBar;
class QPainter;

// The console's reply log: plain text that only grows (or is emptied), wrapped anywhere at the
// edge as a terminal wraps, selectable and copyable, never editable.
//
// A log left on Auto-Status for days holds tens of megabytes, so it keeps the text in one string
// and two numbers a line (where the line starts, and its first row on screen), nothing more. Only
// the lines on view are laid out, and their layouts go when they leave the view; a text document
// keeps about 500 bytes of records and layout for every line it has shown, for as long as the line
// exists. A line of printable ASCII that fits its row, as most replies are, is drawn from the
// face's glyphs without a layout. Appended lines scroll the rows on screen up and paint only the
// rows that are new, and replies that come closer together than a frame are shown by one.
class ReplyLog : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit ReplyLog(QWidget *parent = nullptr);
    ~ReplyLog() override;

    // Adds text at the end and shows the end, at once or with the next frame, keeping any selection.
    void AppendText(const QString &text);
    void clear();
    void setPlainText(const QString &text);

    QString toPlainText() const { return m_text; }
    qsizetype characterCount() const { return m_text.size(); }
    // Rows on screen at the present width: a line longer than the width takes several.
    qsizetype rowCount() const { return m_rowCount; }
    bool AtEnd() const;

    QString selectedText() const;
    void selectAll();
    void copy() const;

signals:
    void Appended(); // after the text is in; the end is shown by the next frame

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    friend class ReplyLogAccessible; // reads the text and the selection for screen readers
    // The log is kept in lines, a line longer than a part in several: the words below say line.
    qsizetype lineCount() const { return m_lineStart.size(); }
    QStringView LineText(qsizetype line) const;
    qsizetype LineOfRow(qsizetype row) const;
    qsizetype RowsOf(QStringView line) const;
    QTextLayout &LayoutOf(qsizetype line) const;
    int LayOut(QTextLayout &layout) const; // wrapped at the width, a row apart; gives the rows
    bool DrawPlainLine(QPainter &painter, QStringView line, QPointF topLeft) const; // false: lay it out
    void CountRowsFrom(qsizetype firstLine);
    void FontChanged();
    void UpdateScrollRange(bool showEnd = false);
    void ShowAppended();
    void ShowEnd();
    // Between characters: the nearest gap; on a character: the one under the point.
    qsizetype PositionAt(QPoint viewportPoint,
                         QTextLine::CursorPosition mode = QTextLine::CursorBetweenCharacters) const;
    QRect CharacterRect(qsizetype position) const; // in the viewport
    qsizetype LineOfPosition(qsizetype position) const;
    void ShowPosition(qsizetype position);
    void SetSelection(qsizetype anchor, qsizetype caret);
    void OfferSelection() const;
    int TextWidth() const;
    int RowsOnView() const;
    qsizetype TopRow() const;

    LogScrollBar *m_scrollBar = nullptr;
    QFont m_font; // the widget's, as lines are laid out
    QString m_text;
    QList<qsizetype> m_lineStart{0}; // where each line starts in m_text; the last one is open
    QList<qsizetype> m_firstRow{0};  // each line's first row on screen
    qsizetype m_rowCount = 1;
    int m_rowHeight = 1;
    int m_laidOutWidth = -1;
    // A face drawn as its glyphs stand (no lines through or under them, no change of case or
    // spacing): only then do the two shortcuts below hold.
    bool m_plainFace = false;
    // Widths of the printable ASCII characters, to tell without a layout that a line fits one row.
    qreal m_asciiAdvance[128] = {};
    qreal m_widestAdvance = 0;
    // The face's glyphs of the printable ASCII characters, to draw a line of them without a layout.
    QRawFont m_rawFont;
    quint32 m_asciiGlyph[128] = {};
    bool m_asciiGlyphsComplete = false;
    qreal m_ascent = 0;                                                            // from a row's top to its baseline
    mutable std::unordered_map<qsizetype, std::unique_ptr<QTextLayout>> m_layouts; // lines on view

    // Rows appended since the last frame, from the first that changed, and when that frame was.
    std::optional<qsizetype> m_unshownFromRow;
    QElapsedTimer m_sinceFrame;
    QBasicTimer m_frameTimer;

    qsizetype m_anchor = 0;
    qsizetype m_caret = 0;
    bool m_selecting = false;
    QElapsedTimer m_sinceDoubleClick; // a click soon after a double click selects the line
    int m_dragScrollTimer = 0;
    QPoint m_dragPoint;
};
