#pragma once

#include "replylogface.h"
#include "replyloglines.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QString>
#include <QTextLine>

#include <memory>
#include <optional>
#include <unordered_map>

class ReplyLogScrollBar;

// The console's reply log: plain text that only grows (or is emptied), wrapped anywhere at the
// edge as a terminal wraps, selectable and copyable, never editable.
//
// A log left on Auto-Status for days holds tens of megabytes, so it keeps the text in one string
// and two numbers a line, nothing more (ReplyLogLines). Only the lines on view are laid out, and
// their layouts go when they leave the view; a text document keeps about 500 bytes of records and
// layout for every line it has shown, for as long as the line exists. A line of printable ASCII that fits its row, as
// most replies are, is drawn from the face's glyphs without a layout (ReplyLogFace). Appended
// lines scroll the rows on screen up and paint only the rows that are new, and replies that come
// closer together than a frame are shown by one. Its scroll bar (ReplyLogScrollBar) and what a
// screen reader reads (ReplyLogAccessible) are parts of their own.
//
// It keeps the last few million characters (ReplyLogLines::MostCharacters), dropping the oldest
// lines as new text comes. A view at the end stays at the end; one scrolled up keeps the text it
// shows in place, new replies and dropped lines alike, until the user goes back to the end.
class ReplyLog : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit ReplyLog(QWidget *parent = nullptr, qsizetype mostCharacters = ReplyLogLines::MostCharacters,
                      qsizetype mostLines = ReplyLogLines::MostLines);
    ~ReplyLog() override;

    // Adds text at the end, keeping any selection; a view at the end shows the new end, at once or
    // with the next frame.
    void AppendText(const QString &text);
    void Clear();

    QString Text() const { return m_lines.Text(); }
    qsizetype CharacterCount() const { return m_lines.Text().size(); }
    qsizetype CharacterLimit() const { return m_lines.CharacterLimit(); }
    // Rows on screen at the present width: a line longer than the width takes several.
    qsizetype RowCount() const { return m_lines.RowCount(); }
    bool AtEnd() const;
    // Whether replies to come will show: the view is at the end, or goes there with the next frame.
    bool FollowsEnd() const { return m_followsEnd; }

    QString SelectedText() const;
    void SelectAll();
    void Copy() const;

    // Selects the next place the text stands (letter case aside) after the selection's start, or
    // the one before it, or the first from the selection's start on (as the text is typed), going
    // round at either end, and brings it on view. False when it is nowhere.
    enum class Direction { Forward, Backward, FromSelection };
    bool Find(const QString &text, Direction direction = Direction::Forward);
    // Back to the newest line, following the replies again.
    void ShowEnd();

signals:
    // The first time since the log was last emptied that it dropped its oldest lines; emitted
    // once the text that made it do so is in.
    void OldestDropped();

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

    QTextLayout &LayoutOf(qsizetype line) const;
    void LayOutAgain(); // every line, at a new width or in a new face
    void TakeDropped(const ReplyLogLines::Dropped &dropped, const QString &droppedText);
    void UpdateScrollRange(bool showEnd = false);
    void ScrolledTo(int value);
    void ShowAppended();
    // Rows counted afresh (another width, another face): a view scrolled up keeps its top line.
    void CountRowsKeepingView();
    // Between characters: the nearest gap; on a character: the one under the point.
    qsizetype PositionAt(QPoint viewportPoint,
                         QTextLine::CursorPosition mode = QTextLine::CursorBetweenCharacters) const;
    QRect CharacterRect(qsizetype position) const; // in the viewport
    void ShowPosition(qsizetype position);
    void SetSelection(qsizetype anchor, qsizetype caret);
    void OfferSelection() const;
    int TextWidth() const;
    int RowsOnView() const;
    qsizetype TopRow() const;

    ReplyLogScrollBar *m_scrollBar = nullptr;
    ReplyLogFace m_face;
    // The log is kept in lines, a line longer than a part in several: the words below say line.
    ReplyLogLines m_lines;
    int m_laidOutWidth = -1;
    mutable std::unordered_map<qsizetype, std::unique_ptr<QTextLayout>> m_layouts; // lines on view

    // Rows appended since the last frame, from the first that changed, and when that frame was.
    std::optional<qsizetype> m_unshownFromRow;
    QElapsedTimer m_sinceFrame;
    QBasicTimer m_frameTimer;
    bool m_followsEnd = true;
    bool m_keepingView = false;  // the bar moves back by the rows dropped: the same text on view
    bool m_settingRange = false; // the range follows the rows; the user did not scroll
    bool m_droppedSaid = false;

    qsizetype m_anchor = 0;
    qsizetype m_caret = 0;
    bool m_selecting = false;
    QElapsedTimer m_sinceDoubleClick; // a click soon after a double click selects the line
    int m_dragScrollTimer = 0;
    QPoint m_dragPoint;
};
