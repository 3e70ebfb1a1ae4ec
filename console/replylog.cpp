#include "replylog.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGlyphRun>
#include <QMenu>
#include <QPainter>
#include <QRawFont>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTextLayout>

#include <algorithm>
#include <optional>

namespace {

// The space around the text, as a text document leaves it, so the log keeps its look.
constexpr int Margin = 4;
constexpr int DragScrollMs = 50;
constexpr qint64 FrameMs = 16; // about sixty frames a second, as screens show them
constexpr qreal TabStop = 80;  // pixels, as in a text document
// A line longer than this is laid out in parts of this length, each from a new row, so text added
// to a line of megabytes without a break lays out this much again, not the whole line.
constexpr qsizetype LongestPart = 65536;

QTextOption WrapAnywhere()
{
    // Wrapping at words with a fallback costs time that grows with the square of an unbroken
    // line: a few 64 KB replies without a break would freeze the window for a minute.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    option.setTabStopDistance(TabStop);
    return option;
}

// The index of the last of the ascending values that is at most the value given: the line that
// holds a row or a position, from where each line starts.
qsizetype LastAtOrBefore(const QList<qsizetype> &starts, qsizetype value)
{
    return std::upper_bound(starts.cbegin(), starts.cend(), value) - starts.cbegin() - 1;
}

bool IsWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

// What a screen reader reads of the log: its text, its selection and where each character is, as
// a read-only text box tells it.
class ReplyLogAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit ReplyLogAccessible(ReplyLog *log) : QAccessibleWidget(log, QAccessible::EditableText) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface *>(this)
                                                  : QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? QString()
                                       : QAccessibleWidget::text(t); // the text is read through the interface
    }

    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        if (index == 0 && selectionCount() == 1) {
            *start = int(std::min(Log()->m_anchor, Log()->m_caret));
            *end = int(std::max(Log()->m_anchor, Log()->m_caret));
        }
    }
    int selectionCount() const override { return Log()->m_anchor != Log()->m_caret ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { Log()->SetSelection(Log()->m_caret, Log()->m_caret); }
    void setSelection(int, int start, int end) override { Log()->SetSelection(Clamped(start), Clamped(end)); }
    int cursorPosition() const override { return int(Log()->m_caret); }
    void setCursorPosition(int position) override { Log()->SetSelection(Clamped(position), Clamped(position)); }
    QString text(int start, int end) const override
    {
        return Log()->m_text.mid(Clamped(start), Clamped(end) - Clamped(start));
    }
    int characterCount() const override { return int(Log()->m_text.size()); }
    QRect characterRect(int offset) const override
    {
        const QRect rect = Log()->CharacterRect(Clamped(offset));
        return QRect(Log()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return int(Log()->PositionAt(Log()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int start, int) override { Log()->ShowPosition(Clamped(start)); }
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return QString();
    }

private:
    ReplyLog *Log() const { return static_cast<ReplyLog *>(widget()); }
    qsizetype Clamped(int offset) const { return std::clamp<qsizetype>(offset, 0, Log()->m_text.size()); }
};

// The log's scroll bar repaints only when what it draws changes. Every reply moves its value and
// range, but in a log of thousands of rows the handle stays on the same pixels, and repainting the
// bar for each reply cost twice the log's own paint.
class LogScrollBar : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

    // The range, and the value when given, as one change: the range alone would draw the bar
    // once as not at its end.
    void SetRange(int maximum, std::optional<int> value)
    {
        m_holding = true;
        setRange(0, maximum);
        if (value)
            setValue(*value);
        m_holding = false;
        RepaintIfChanged();
    }

protected:
    void sliderChange(SliderChange change) override
    {
        if (change == SliderValueChange || change == SliderRangeChange) {
            if (!m_holding)
                RepaintIfChanged();
            return;
        }
        m_drawn.reset();
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent *event) override
    {
        m_drawn = Now(); // whatever asked for the paint (a resize, the pointer), this is what is drawn
        QScrollBar::paintEvent(event);
    }

private:
    struct Drawn {
        QRect Handle;
        bool AtMinimum;
        bool AtMaximum;
        bool Empty;
        bool operator==(const Drawn &) const = default;
    };

    Drawn Now() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum(), minimum() == maximum()};
    }

    void RepaintIfChanged()
    {
        const Drawn now = Now();
        if (m_drawn == now)
            return;
        m_drawn = now;
        update();
    }

    bool m_holding = false;
    std::optional<Drawn> m_drawn;
};

namespace {

QAccessibleInterface *ReplyLogAccessibility(const QString &className, QObject *object)
{
    auto *log = qobject_cast<ReplyLog *>(object);
    return className == QLatin1String("ReplyLog") && log ? new ReplyLogAccessible(log) : nullptr;
}

} // namespace

ReplyLog::ReplyLog(QWidget *parent) : QAbstractScrollArea(parent)
{
    static const bool accessible = (QAccessible::installFactory(ReplyLogAccessibility), true);
    Q_UNUSED(accessible)
    m_scrollBar = new LogScrollBar(Qt::Vertical);
    setVerticalScrollBar(m_scrollBar);
    // Every paint fills what it repaints, so rows scrolled up move as pixels and only new rows are drawn.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // long lines wrap
    verticalScrollBar()->setSingleStep(1);                // the scroll bar counts rows
    FontChanged();
}

ReplyLog::~ReplyLog() = default;

void ReplyLog::AppendText(const QString &text)
{
    if (text.isEmpty())
        return;
    const qsizetype openLine = lineCount() - 1;
    const qsizetype firstChangedRow = m_firstRow.at(openLine);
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
    m_layouts.erase(openLine);
    CountRowsFrom(openLine);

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
    if (QAccessible::isActive()) {
        QAccessibleTextInsertEvent inserted(this, int(m_text.size() - text.size()), text);
        QAccessible::updateAccessibility(&inserted);
    }
    emit Appended();
}

void ReplyLog::ShowAppended()
{
    m_frameTimer.stop();
    m_sinceFrame.start();
    if (!m_unshownFromRow)
        return;
    UpdateScrollRange(true); // scrolls the rows on screen up as pixels
    const qsizetype fromRow = *std::exchange(m_unshownFromRow, std::nullopt);
    const int changedTop = Margin + int(std::max<qsizetype>(fromRow - TopRow(), -1)) * m_rowHeight;
    const QRect changed(0, changedTop, viewport()->width(), viewport()->height() - changedTop);
    if (changed.intersects(viewport()->rect()))
        viewport()->update(changed);
}

void ReplyLog::clear()
{
    m_frameTimer.stop();
    m_unshownFromRow.reset();
    const QString removed = std::exchange(m_text, QString()); // gives the memory back, not only the length
    m_lineStart = {0};
    m_firstRow = {0};
    m_rowCount = 1;
    m_layouts.clear();
    UpdateScrollRange();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    if (QAccessible::isActive() && !removed.isEmpty()) {
        QAccessibleTextRemoveEvent gone(this, 0, removed);
        QAccessible::updateAccessibility(&gone);
    }
    SetSelection(0, 0);
}

void ReplyLog::setPlainText(const QString &text)
{
    clear();
    AppendText(text);
}

bool ReplyLog::AtEnd() const
{
    return verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

QString ReplyLog::selectedText() const
{
    const qsizetype start = std::min(m_anchor, m_caret);
    return m_text.mid(start, std::max(m_anchor, m_caret) - start);
}

void ReplyLog::selectAll()
{
    SetSelection(0, m_text.size());
    OfferSelection();
}

void ReplyLog::copy() const
{
    const QString selected = selectedText();
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected);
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
    // Scrolled, the margin above the top row shows the foot of the row before it, as a scrolled
    // page would: rows scrolled up as pixels leave it there.
    const auto rowAt = [&](int y) { return top + qFloor(qreal(y - Margin) / m_rowHeight); };
    const qsizetype firstRow = std::clamp<qsizetype>(rowAt(area.top()), 0, m_rowCount - 1);
    const qsizetype lastRow = rowAt(area.bottom());
    const qsizetype selectionStart = std::min(m_anchor, m_caret);
    const qsizetype selectionEnd = std::max(m_anchor, m_caret);
    QTextCharFormat selected;
    selected.setBackground(palette().brush(group, QPalette::Highlight));
    selected.setForeground(palette().brush(group, QPalette::HighlightedText));
    for (qsizetype line = LineOfRow(firstRow); line < lineCount() && m_firstRow.at(line) <= lastRow; ++line) {
        const qsizetype start = m_lineStart.at(line);
        const qsizetype end = start + LineText(line).size();
        if (end == start)
            continue; // an empty line draws nothing; the open line after each reply is one
        QList<QTextLayout::FormatRange> selections;
        if (selectionStart < end && selectionEnd > start) {
            const qsizetype from = std::max(selectionStart, start) - start;
            selections.append({int(from), int(std::min(selectionEnd, end) - start - from), selected});
        }
        const QPointF topLeft(Margin, Margin + (m_firstRow.at(line) - top) * m_rowHeight);
        if (selections.isEmpty() && DrawPlainLine(painter, LineText(line), topLeft))
            continue;
        LayoutOf(line).draw(&painter, topLeft, selections, area);
    }

    // Layouts are kept only for the lines on view.
    const qsizetype firstOnView = LineOfRow(top);
    const qsizetype lastOnView = LineOfRow(top + RowsOnView());
    std::erase_if(m_layouts, [&](const auto &entry) { return entry.first < firstOnView || entry.first > lastOnView; });
}

void ReplyLog::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    const bool atEnd = AtEnd();
    if (TextWidth() != m_laidOutWidth) {
        m_laidOutWidth = TextWidth();
        m_layouts.clear();
        CountRowsFrom(0);
    }
    UpdateScrollRange(atEnd);
}

void ReplyLog::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        FontChanged();
    else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange ||
             event->type() == QEvent::ActivationChange)
        viewport()->update();
}

void ReplyLog::scrollContentsBy(int, int dy)
{
    if (std::abs(dy) < RowsOnView() + 1)
        viewport()->scroll(0, dy * m_rowHeight);
    else
        viewport()->update();
}

void ReplyLog::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::MoveToStartOfDocument) {
        verticalScrollBar()->setValue(0);
    } else if (event == QKeySequence::MoveToEndOfDocument) {
        ShowEnd();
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
        const qsizetype start = m_text.lastIndexOf(QLatin1Char('\n'), std::max<qsizetype>(position - 1, 0));
        const qsizetype end = m_text.indexOf(QLatin1Char('\n'), position);
        SetSelection(position == 0 || start < 0 ? 0 : start + 1, end < 0 ? m_text.size() : end + 1);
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
    const qsizetype position = PositionAt(event->position().toPoint(), QTextLine::CursorOnCharacter);
    if (position >= m_text.size())
        return;
    qsizetype start = position;
    qsizetype end = position + 1;
    if (IsWordCharacter(m_text.at(position))) {
        while (start > 0 && IsWordCharacter(m_text.at(start - 1)))
            --start;
        while (end < m_text.size() && IsWordCharacter(m_text.at(end)))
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
                                         this, &ReplyLog::copy);
    copyAction->setEnabled(m_anchor != m_caret);
    menu.addSeparator();
    menu.addAction(tr("Select All") + QLatin1Char('\t') +
                       QKeySequence(QKeySequence::SelectAll).toString(QKeySequence::NativeText),
                   this, &ReplyLog::selectAll);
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

QStringView ReplyLog::LineText(qsizetype line) const
{
    const qsizetype start = m_lineStart.at(line);
    qsizetype end = line + 1 < lineCount() ? m_lineStart.at(line + 1) : m_text.size();
    if (end > start && m_text.at(end - 1) == QLatin1Char('\n'))
        --end;
    return QStringView(m_text).mid(start, end - start);
}

qsizetype ReplyLog::LineOfRow(qsizetype row) const
{
    return LastAtOrBefore(m_firstRow, row);
}

qsizetype ReplyLog::RowsOf(QStringView line) const
{
    // Most lines are printable ASCII well short of the width: their widths add up without a layout
    // (a tab counts as a whole tab stop), and a margin of two of the widest characters covers what
    // the font's kerning could add.
    qreal width = 0;
    bool plain = m_plainFace;
    for (qsizetype i = 0; plain && i < line.size(); ++i) {
        const char16_t u = line[i].unicode();
        if (u >= 0x20 && u < 0x7F)
            width += m_asciiAdvance[u];
        else if (u == u'\t')
            width += TabStop;
        else
            plain = false;
    }
    if (plain && width + 2 * m_widestAdvance <= TextWidth())
        return 1;

    QTextLayout layout(line.toString(), m_font);
    return std::max<qsizetype>(LayOut(layout), 1);
}

bool ReplyLog::DrawPlainLine(QPainter &painter, QStringView line, QPointF topLeft) const
{
    // A line of printable ASCII that fits its row is drawn from the face's glyphs, placed by the
    // widths a layout gives them: a layout would cost as much again as the drawing, and a reply
    // after a quiet spell pays both with cold caches. Any other line is laid out.
    if (!m_asciiGlyphsComplete)
        return false;
    const qreal room = TextWidth() - 2 * m_widestAdvance; // the margin RowsOf leaves for kerning
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(line.size());
    positions.reserve(line.size());
    qreal x = 0;
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u >= 0x7F || x > room)
            return false;
        glyphs.append(m_asciiGlyph[u]);
        positions.append(QPointF(x, 0));
        x += m_asciiAdvance[u];
    }
    if (x > room)
        return false;
    QGlyphRun run;
    run.setRawFont(m_rawFont);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(topLeft + QPointF(0, m_ascent), run);
    return true;
}

int ReplyLog::LayOut(QTextLayout &layout) const
{
    layout.setTextOption(WrapAnywhere());
    layout.beginLayout();
    int rows = 0;
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine(), ++rows) {
        row.setLineWidth(TextWidth());
        row.setPosition(QPointF(0, rows * m_rowHeight));
    }
    layout.endLayout();
    return rows;
}

QTextLayout &ReplyLog::LayoutOf(qsizetype line) const
{
    auto &layout = m_layouts[line];
    if (!layout) {
        layout = std::make_unique<QTextLayout>(LineText(line).toString(), m_font);
        layout->setCacheEnabled(true); // shaped once while on view, not at every paint
        LayOut(*layout);
    }
    return *layout;
}

void ReplyLog::CountRowsFrom(qsizetype firstLine)
{
    qsizetype row = m_firstRow.at(firstLine);
    for (qsizetype line = firstLine; line < lineCount(); ++line) {
        m_firstRow[line] = row;
        row += RowsOf(LineText(line));
    }
    m_rowCount = row;
}

void ReplyLog::FontChanged()
{
    // Latin text needs no shaping; left out, a line lays out and draws in half the time. Scripts
    // that need it are still shaped.
    m_font = font();
    m_font.setStyleStrategy(QFont::PreferNoShaping);
    const bool spacedLetters = m_font.letterSpacingType() == QFont::AbsoluteSpacing
                                   ? m_font.letterSpacing() != 0
                                   : m_font.letterSpacing() != 0 && m_font.letterSpacing() != 100;
    m_plainFace = !m_font.underline() && !m_font.overline() && !m_font.strikeOut() &&
                  m_font.capitalization() == QFont::MixedCase && !spacedLetters && m_font.wordSpacing() == 0;
    const QFontMetricsF metrics(m_font);
    QString ascii;
    for (char16_t c = 0x20; c < 0x7F; ++c) {
        ascii.append(QChar(c));
        m_asciiAdvance[c] = metrics.horizontalAdvance(QChar(c));
    }
    m_widestAdvance = *std::max_element(std::begin(m_asciiAdvance), std::end(m_asciiAdvance));
    // A face without a glyph of its own for a character would have it drawn from another face,
    // which only a layout does.
    m_rawFont = QRawFont::fromFont(m_font);
    const QList<quint32> glyphs = m_rawFont.glyphIndexesForString(ascii);
    m_asciiGlyphsComplete = m_plainFace && glyphs.size() == ascii.size() && !glyphs.contains(0);
    if (m_asciiGlyphsComplete)
        std::copy(glyphs.cbegin(), glyphs.cend(), m_asciiGlyph + 0x20);
    QTextLayout sample(QStringLiteral("x"), m_font);
    LayOut(sample);
    m_ascent = sample.lineAt(0).ascent();
    m_rowHeight = std::max(1, qCeil(metrics.lineSpacing()));
    m_layouts.clear();
    CountRowsFrom(0);
    UpdateScrollRange();
    viewport()->update();
}

void ReplyLog::UpdateScrollRange(bool showEnd)
{
    const int maximum = int(std::max<qsizetype>(0, m_rowCount - RowsOnView()));
    m_scrollBar->setPageStep(RowsOnView());
    m_scrollBar->SetRange(maximum, showEnd ? std::optional(maximum) : std::nullopt);
}

void ReplyLog::ShowEnd()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

qsizetype ReplyLog::PositionAt(QPoint viewportPoint, QTextLine::CursorPosition mode) const
{
    const qsizetype row =
        std::clamp<qsizetype>(TopRow() + qFloor(qreal(viewportPoint.y() - Margin) / m_rowHeight), 0, m_rowCount - 1);
    const qsizetype line = LineOfRow(row);
    const QTextLine textLine = LayoutOf(line).lineAt(int(row - m_firstRow.at(line)));
    if (!textLine.isValid())
        return m_lineStart.at(line);
    return m_lineStart.at(line) + textLine.xToCursor(viewportPoint.x() - Margin, mode);
}

QRect ReplyLog::CharacterRect(qsizetype position) const
{
    const qsizetype line = LineOfPosition(position);
    const int column = int(position - m_lineStart.at(line));
    const QTextLine textLine = LayoutOf(line).lineForTextPosition(column);
    if (!textLine.isValid())
        return {};
    const int left = Margin + qRound(textLine.cursorToX(column));
    const int right = Margin + qRound(textLine.cursorToX(column + 1));
    const qsizetype row = m_firstRow.at(line) + textLine.lineNumber();
    return QRect(left, Margin + int(row - TopRow()) * m_rowHeight, std::max(1, right - left), m_rowHeight);
}

qsizetype ReplyLog::LineOfPosition(qsizetype position) const
{
    return LastAtOrBefore(m_lineStart, position);
}

void ReplyLog::ShowPosition(qsizetype position)
{
    const qsizetype line = LineOfPosition(position);
    const QTextLine textLine = LayoutOf(line).lineForTextPosition(int(position - m_lineStart.at(line)));
    const qsizetype row = m_firstRow.at(line) + (textLine.isValid() ? textLine.lineNumber() : 0);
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
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent selected(this, int(std::min(anchor, caret)), int(std::max(anchor, caret)));
        selected.setCursorPosition(int(caret));
        QAccessible::updateAccessibility(&selected);
    }
}

void ReplyLog::OfferSelection() const
{
    // Selected text goes to the X11 selection, pasted with the middle button, as elsewhere on Linux.
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString selected = selectedText();
    if (clipboard->supportsSelection() && !selected.isEmpty())
        clipboard->setText(selected, QClipboard::Selection);
}

int ReplyLog::TextWidth() const
{
    return std::max(1, viewport()->width() - 2 * Margin);
}

int ReplyLog::RowsOnView() const
{
    return std::max(1, (viewport()->height() - 2 * Margin) / m_rowHeight);
}

qsizetype ReplyLog::TopRow() const
{
    return verticalScrollBar()->value();
}
