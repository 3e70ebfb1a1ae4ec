#include "replylog.h"

#include "replylogaccessible.h"
#include "replylogscrollbar.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace {

// The space around the text, as a text document leaves it, so the log keeps its look.
constexpr int Margin = 4;
constexpr int DragScrollMs = 50;
constexpr qint64 FrameMs = 16; // about sixty frames a second, as screens show them

bool IsWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

ReplyLog::ReplyLog(QWidget *parent, qsizetype mostCharacters, qsizetype mostLines)
    : QAbstractScrollArea(parent), m_face(font()),
      m_lines([this](QStringView line) { return m_face.RowsOf(line, TextWidth()); }, mostCharacters, mostLines)
{
    ReplyLogAccessible::Install();
    m_scrollBar = new ReplyLogScrollBar(Qt::Vertical);
    setVerticalScrollBar(m_scrollBar);
    // Every paint fills what it repaints, so rows scrolled up move as pixels and only new rows are drawn.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // long lines wrap
    verticalScrollBar()->setSingleStep(1);                // the scroll bar counts rows
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &ReplyLog::ScrolledTo);
    LayOutAgain();
}

ReplyLog::~ReplyLog() = default;

void ReplyLog::AppendText(const QString &text)
{
    if (text.isEmpty())
        return;
    const qsizetype insertedAt = CharacterCount();
    qsizetype openLine = m_lines.Append(text);
    ReplyLogAccessible::TellInserted(this, insertedAt, text);
    QString droppedText;
    const ReplyLogLines::Dropped dropped = m_lines.DropOldest(QAccessible::isActive() ? &droppedText : nullptr);
    if (dropped) {
        TakeDropped(dropped, droppedText);
        openLine = std::max<qsizetype>(0, openLine - dropped.Lines);
    }
    const qsizetype firstChangedRow = m_lines.FirstRow(openLine);
    m_layouts.erase(openLine);

    // Replies that come faster than a screen shows frames are shown together: one a millisecond
    // would otherwise repaint the log a thousand times a second.
    m_unshownFromRow = std::min(m_unshownFromRow.value_or(firstChangedRow), firstChangedRow);
    if (!m_frameTimer.isActive()) {
        const qint64 sinceFrame = m_sinceFrame.isValid() ? m_sinceFrame.elapsed() : FrameMs;
        if (sinceFrame >= FrameMs)
            ShowAppended();
        else
            m_frameTimer.start(int(FrameMs - sinceFrame), Qt::PreciseTimer, this);
    }
    if (dropped && !std::exchange(m_droppedSaid, true))
        emit OldestDropped();
}

void ReplyLog::TakeDropped(const ReplyLogLines::Dropped &dropped, const QString &droppedText)
{
    // The layouts on view keep their lines under their new numbers; the first line kept may have
    // lost its head, so its layout goes.
    decltype(m_layouts) kept;
    for (auto &[line, layout] : m_layouts) {
        if (line > dropped.Lines)
            kept.emplace(line - dropped.Lines, std::move(layout));
    }
    m_layouts = std::move(kept);
    if (m_unshownFromRow)
        m_unshownFromRow = std::max<qsizetype>(0, *m_unshownFromRow - dropped.Rows);
    // The selection keeps its text, what is left of it.
    m_anchor = std::max<qsizetype>(0, m_anchor - dropped.Characters);
    m_caret = std::max<qsizetype>(0, m_caret - dropped.Characters);

    // The rows on view stay where they are on screen: the bar moves back by the rows gone. Only
    // when rows on view went is there anything to paint.
    const qsizetype top = TopRow();
    m_scrollBar->HoldRepaint(); // until the frame that shows the new rows, which moves it on
    m_keepingView = true;
    verticalScrollBar()->setValue(int(std::max<qsizetype>(0, top - dropped.Rows)));
    m_keepingView = false;
    if (top < dropped.Rows)
        viewport()->update();
    ReplyLogAccessible::TellRemoved(this, droppedText);
}

void ReplyLog::ShowAppended()
{
    m_frameTimer.stop();
    m_sinceFrame.start();
    if (!m_unshownFromRow) {
        m_scrollBar->ReleaseRepaint();
        return;
    }
    UpdateScrollRange(m_followsEnd); // at the end, scrolls the rows on screen up as pixels
    m_scrollBar->ReleaseRepaint();
    const qsizetype fromRow = *std::exchange(m_unshownFromRow, std::nullopt);
    // From the first row that changed to the last row of text: below it the view shows nothing yet.
    const int rowHeight = m_face.RowHeight();
    const int changedTop = Margin + int(std::max<qsizetype>(fromRow - TopRow(), -1)) * rowHeight;
    const qsizetype rowsDown = std::min<qsizetype>(m_lines.RowCount() - TopRow(), RowsOnView() + 1);
    const int changedBottom = std::min(viewport()->height(), Margin + int(rowsDown) * rowHeight);
    const QRect changed(0, changedTop, viewport()->width(), changedBottom - changedTop);
    if (changed.intersects(viewport()->rect()))
        viewport()->update(changed);
}

void ReplyLog::Clear()
{
    m_frameTimer.stop();
    m_unshownFromRow.reset();
    m_scrollBar->ReleaseRepaint();
    const QString removed = m_lines.Clear();
    m_layouts.clear();
    m_droppedSaid = false;
    m_followsEnd = true;
    UpdateScrollRange();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    ReplyLogAccessible::TellRemoved(this, removed);
    SetSelection(0, 0);
}

bool ReplyLog::AtEnd() const
{
    return verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

QString ReplyLog::SelectedText() const
{
    const qsizetype start = std::min(m_anchor, m_caret);
    return m_lines.Text().mid(start, std::max(m_anchor, m_caret) - start);
}

void ReplyLog::SelectAll()
{
    SetSelection(0, CharacterCount());
    OfferSelection();
}

void ReplyLog::Copy() const
{
    const QString selected = SelectedText();
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected);
}

bool ReplyLog::Find(const QString &text, Direction direction)
{
    if (text.isEmpty())
        return false;
    const QString &log = m_lines.Text();
    const qsizetype start = std::min(m_anchor, m_caret);
    const qsizetype end = std::max(m_anchor, m_caret);
    qsizetype found = -1;
    if (direction != Direction::Backward) {
        const qsizetype from = direction == Direction::FromSelection || start == end ? start : start + 1;
        found = log.indexOf(text, from, Qt::CaseInsensitive);
        if (found < 0)
            found = log.indexOf(text, 0, Qt::CaseInsensitive);
    } else {
        found = start > 0 ? log.lastIndexOf(text, start - 1, Qt::CaseInsensitive) : -1;
        if (found < 0)
            found = log.lastIndexOf(text, -1, Qt::CaseInsensitive);
    }
    if (found < 0)
        return false;
    SetSelection(found, found + text.size());
    OfferSelection();
    ShowPosition(found);
    return true;
}

void ReplyLog::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    const QPalette::ColorGroup group =
        !isEnabled() ? QPalette::Disabled : (isActiveWindow() ? QPalette::Active : QPalette::Inactive);
    painter.fillRect(area, palette().brush(group, QPalette::Base));
    painter.setPen(palette().color(group, QPalette::Text));

    const qsizetype top = TopRow();
    const int rowHeight = m_face.RowHeight();
    // Scrolled, the margin above the top row shows the foot of the row before it, as a scrolled
    // page would: rows scrolled up as pixels leave it there.
    const auto rowAt = [&](int y) { return top + qFloor(qreal(y - Margin) / rowHeight); };
    const qsizetype firstRow = std::clamp<qsizetype>(rowAt(area.top()), 0, m_lines.RowCount() - 1);
    const qsizetype lastRow = rowAt(area.bottom());
    const qsizetype selectionStart = std::min(m_anchor, m_caret);
    const qsizetype selectionEnd = std::max(m_anchor, m_caret);
    QTextCharFormat selected;
    selected.setBackground(palette().brush(group, QPalette::Highlight));
    selected.setForeground(palette().brush(group, QPalette::HighlightedText));
    for (qsizetype line = m_lines.LineOfRow(firstRow); line < m_lines.LineCount() && m_lines.FirstRow(line) <= lastRow;
         ++line) {
        const QStringView text = m_lines.LineText(line);
        const qsizetype start = m_lines.LineStart(line);
        const qsizetype end = start + text.size();
        if (end == start)
            continue; // an empty line draws nothing; the open line after each reply is one
        QList<QTextLayout::FormatRange> selections;
        if (selectionStart < end && selectionEnd > start) {
            const qsizetype from = std::max(selectionStart, start) - start;
            selections.append({int(from), int(std::min(selectionEnd, end) - start - from), selected});
        }
        const QPointF topLeft(Margin, Margin + (m_lines.FirstRow(line) - top) * rowHeight);
        if (selections.isEmpty() &&
            m_face.DrawPlainLine(painter, text, topLeft, TextWidth(), area.top(), area.bottom() + 1))
            continue;
        LayoutOf(line).draw(&painter, topLeft, selections, area);
    }

    // Layouts are kept only for the lines on view.
    const qsizetype firstOnView = m_lines.LineOfRow(top);
    const qsizetype lastOnView = m_lines.LineOfRow(top + RowsOnView());
    std::erase_if(m_layouts, [&](const auto &entry) { return entry.first < firstOnView || entry.first > lastOnView; });
}

void ReplyLog::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (TextWidth() != m_laidOutWidth) {
        m_laidOutWidth = TextWidth();
        m_layouts.clear();
        CountRowsKeepingView();
    }
    UpdateScrollRange(m_followsEnd);
}

void ReplyLog::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_face = ReplyLogFace(font());
        LayOutAgain();
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange ||
               event->type() == QEvent::ActivationChange) {
        viewport()->update();
    }
}

void ReplyLog::scrollContentsBy(int, int dy)
{
    if (m_keepingView)
        return; // the same text, under other row numbers
    if (std::abs(dy) < RowsOnView() + 1)
        viewport()->scroll(0, dy * m_face.RowHeight());
    else
        viewport()->update();
}

void ReplyLog::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        Copy();
    } else if (event == QKeySequence::SelectAll) {
        SelectAll();
    } else if (event == QKeySequence::MoveToStartOfDocument || event->key() == Qt::Key_Home) {
        verticalScrollBar()->setValue(0);
    } else if (event == QKeySequence::MoveToEndOfDocument || event->key() == Qt::Key_End) {
        ShowEnd(); // the log has no caret: End alone goes to the end as well
    } else {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ReplyLog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const qsizetype position = PositionAt(event->position().toPoint());
    if (m_sinceDoubleClick.isValid() && m_sinceDoubleClick.elapsed() < QApplication::doubleClickInterval()) {
        // A third click takes the whole line, its line break with it.
        m_sinceDoubleClick.invalidate();
        const QString &text = m_lines.Text();
        const qsizetype start = text.lastIndexOf(QLatin1Char('\n'), std::max<qsizetype>(position - 1, 0));
        const qsizetype end = text.indexOf(QLatin1Char('\n'), position);
        SetSelection(position == 0 || start < 0 ? 0 : start + 1, end < 0 ? text.size() : end + 1);
        OfferSelection();
        return;
    }
    SetSelection(event->modifiers().testFlag(Qt::ShiftModifier) ? m_anchor : position, position);
    m_selecting = true;
}

void ReplyLog::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting)
        return;
    m_dragPoint = event->position().toPoint();
    SetSelection(m_anchor, PositionAt(m_dragPoint));
    const bool outside = m_dragPoint.y() < 0 || m_dragPoint.y() >= viewport()->height();
    if (outside && !m_dragScrollTimer)
        m_dragScrollTimer = startTimer(DragScrollMs);
    else if (!outside && m_dragScrollTimer)
        killTimer(std::exchange(m_dragScrollTimer, 0));
}

void ReplyLog::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_selecting)
        return;
    m_selecting = false;
    if (m_dragScrollTimer)
        killTimer(std::exchange(m_dragScrollTimer, 0));
    OfferSelection();
}

void ReplyLog::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QString &text = m_lines.Text();
    const qsizetype position = PositionAt(event->position().toPoint(), QTextLine::CursorOnCharacter);
    if (position >= text.size())
        return;
    qsizetype start = position;
    qsizetype end = position + 1;
    if (IsWordCharacter(text.at(position))) {
        while (start > 0 && IsWordCharacter(text.at(start - 1)))
            --start;
        while (end < text.size() && IsWordCharacter(text.at(end)))
            ++end;
    }
    SetSelection(start, end);
    OfferSelection();
    m_sinceDoubleClick.start();
}

void ReplyLog::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copyAction = menu.addAction(tr("&Copy") + QLatin1Char('\t') +
                                             QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText),
                                         this, &ReplyLog::Copy);
    copyAction->setEnabled(m_anchor != m_caret);
    menu.addSeparator();
    menu.addAction(tr("Select All") + QLatin1Char('\t') +
                       QKeySequence(QKeySequence::SelectAll).toString(QKeySequence::NativeText),
                   this, &ReplyLog::SelectAll);
    menu.addSeparator();
    QAction *endAction = menu.addAction(tr("Show the Newest Line") + QLatin1Char('\t') +
                                            QKeySequence(Qt::Key_End).toString(QKeySequence::NativeText),
                                        this, &ReplyLog::ShowEnd);
    endAction->setEnabled(!m_followsEnd);
    menu.exec(event->globalPos());
}

void ReplyLog::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_frameTimer.timerId()) {
        ShowAppended();
        return;
    }
    if (event->timerId() != m_dragScrollTimer) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->value() + (m_dragPoint.y() < 0 ? -1 : 1));
    SetSelection(m_anchor, PositionAt(m_dragPoint));
}

QTextLayout &ReplyLog::LayoutOf(qsizetype line) const
{
    auto &layout = m_layouts[line];
    if (!layout) {
        layout = std::make_unique<QTextLayout>(m_lines.LineText(line).toString(), m_face.Font());
        layout->setCacheEnabled(true); // shaped once while on view, not at every paint
        m_face.LayOut(*layout, TextWidth());
    }
    return *layout;
}

void ReplyLog::LayOutAgain()
{
    m_layouts.clear();
    CountRowsKeepingView();
    UpdateScrollRange(m_followsEnd);
    viewport()->update();
}

void ReplyLog::CountRowsKeepingView()
{
    const qsizetype topLine = m_lines.LineOfRow(TopRow());
    const qsizetype rowInLine = TopRow() - m_lines.FirstRow(topLine);
    m_lines.CountRows();
    if (m_followsEnd)
        return;
    // The top line stays at the top; of a line that wraps, the row of it that was there, as far as
    // the line still reaches.
    const qsizetype lastRowOfLine =
        topLine + 1 < m_lines.LineCount() ? m_lines.FirstRow(topLine + 1) - 1 : m_lines.RowCount() - 1;
    const qsizetype top = std::min(m_lines.FirstRow(topLine) + rowInLine, lastRowOfLine);
    UpdateScrollRange();
    m_settingRange = true;
    verticalScrollBar()->setValue(int(top));
    m_settingRange = false;
    viewport()->update();
}

void ReplyLog::UpdateScrollRange(bool showEnd)
{
    const int maximum = int(std::max<qsizetype>(0, m_lines.RowCount() - RowsOnView()));
    m_scrollBar->setPageStep(RowsOnView());
    m_settingRange = true;
    m_scrollBar->SetRange(maximum, showEnd ? std::optional(maximum) : std::nullopt);
    m_settingRange = false;
    m_followsEnd = m_followsEnd || AtEnd(); // a range that shrank to the view's row, or an empty log
}

// The user, or the keys, moved the view: at the end it follows the replies, elsewhere it stays.
void ReplyLog::ScrolledTo(int value)
{
    if (!m_keepingView && !m_settingRange)
        m_followsEnd = value == verticalScrollBar()->maximum();
}

void ReplyLog::ShowEnd()
{
    m_followsEnd = true; // also where the view stands at the end already
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

qsizetype ReplyLog::PositionAt(QPoint viewportPoint, QTextLine::CursorPosition mode) const
{
    const qsizetype row = std::clamp<qsizetype>(
        TopRow() + qFloor(qreal(viewportPoint.y() - Margin) / m_face.RowHeight()), 0, m_lines.RowCount() - 1);
    const qsizetype line = m_lines.LineOfRow(row);
    const QTextLine textLine = LayoutOf(line).lineAt(int(row - m_lines.FirstRow(line)));
    if (!textLine.isValid())
        return m_lines.LineStart(line);
    return m_lines.LineStart(line) + textLine.xToCursor(viewportPoint.x() - Margin, mode);
}

QRect ReplyLog::CharacterRect(qsizetype position) const
{
    const qsizetype line = m_lines.LineOfPosition(position);
    const int column = int(position - m_lines.LineStart(line));
    const QTextLine textLine = LayoutOf(line).lineForTextPosition(column);
    if (!textLine.isValid())
        return {};
    const int left = Margin + qRound(textLine.cursorToX(column));
    const int right = Margin + qRound(textLine.cursorToX(column + 1));
    const qsizetype row = m_lines.FirstRow(line) + textLine.lineNumber();
    const int rowHeight = m_face.RowHeight();
    return QRect(left, Margin + int(row - TopRow()) * rowHeight, std::max(1, right - left), rowHeight);
}

void ReplyLog::ShowPosition(qsizetype position)
{
    const qsizetype line = m_lines.LineOfPosition(position);
    const QTextLine textLine = LayoutOf(line).lineForTextPosition(int(position - m_lines.LineStart(line)));
    const qsizetype row = m_lines.FirstRow(line) + (textLine.isValid() ? textLine.lineNumber() : 0);
    if (row < TopRow() || row >= TopRow() + RowsOnView())
        verticalScrollBar()->setValue(int(row));
}

void ReplyLog::SetSelection(qsizetype anchor, qsizetype caret)
{
    if (anchor == m_anchor && caret == m_caret)
        return;
    m_anchor = anchor;
    m_caret = caret;
    viewport()->update();
    ReplyLogAccessible::TellSelected(this, anchor, caret);
}

void ReplyLog::OfferSelection() const
{
    // Selected text goes to the X11 selection, pasted with the middle button, as elsewhere on Linux.
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString selected = SelectedText();
    if (clipboard->supportsSelection() && !selected.isEmpty())
        clipboard->setText(selected, QClipboard::Selection);
}

int ReplyLog::TextWidth() const
{
    return std::max(1, viewport()->width() - 2 * Margin);
}

int ReplyLog::RowsOnView() const
{
    return std::max(1, (viewport()->height() - 2 * Margin) / m_face.RowHeight());
}

qsizetype ReplyLog::TopRow() const
{
    return verticalScrollBar()->value();
}
