/*
 * Answers assistive technology's questions about a reply log and announces its changes. Once the
 * factory is installed, Qt gets an object from here for a log, and that object keeps no copy:
 * text, anchor and caret are read from the log at each call. Offsets that come in pass through
 * Clamped before they reach the log, and selection changes go through its SetSelection. The static
 * Tell functions work the other way, sending events, and return early while accessibility is
 * inactive.
 */
#include "replylogaccessible.h"

#include "replylog.h"

#include <algorithm>

namespace {

QAccessibleInterface *ForObject(const QString &className, QObject *object)
{
    // The cast gives null for a null object or another class, and a null answer leaves the object
    // to Qt's other factories.
    auto *log = qobject_cast<ReplyLog *>(object);
    return className == QLatin1String("ReplyLog") && log ? new ReplyLogAccessible(log) : nullptr;
}

} // namespace

ReplyLogAccessible::ReplyLogAccessible(ReplyLog *log) : QAccessibleWidget(log, QAccessible::EditableText) {}

void ReplyLogAccessible::Install()
{
    // A function's static is initialised once, so further calls don't register the factory again;
    // the comma gives the void call a value to store.
    static const bool installed = (QAccessible::installFactory(ForObject), true);
    Q_UNUSED(installed)
}

void ReplyLogAccessible::TellInserted(ReplyLog *log, qsizetype position, const QString &text)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextInsertEvent inserted(log, int(position), text);
    QAccessible::updateAccessibility(&inserted);
}

void ReplyLogAccessible::TellRemoved(ReplyLog *log, const QString &text)
{
    if (!QAccessible::isActive() || text.isEmpty())
        return;
    // Dropped text goes from the head of the log, so the removal is reported at offset 0.
    QAccessibleTextRemoveEvent gone(log, 0, text);
    QAccessible::updateAccessibility(&gone);
}

void ReplyLogAccessible::TellSelected(ReplyLog *log, qsizetype anchor, qsizetype caret)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextSelectionEvent selected(log, int(std::min(anchor, caret)), int(std::max(anchor, caret)));
    // The event takes its ends in ascending order and puts the cursor at the end, so the caret is
    // set apart: anchor 9 and caret 4 give 4 to 9 with the cursor at 4.
    selected.setCursorPosition(int(caret));
    QAccessible::updateAccessibility(&selected);
}

void *ReplyLogAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast to the second base adjusts the pointer; a void pointer made straight from this
    // would point at the wrong base.
    return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface *>(this)
                                              : QAccessibleWidget::interface_cast(type);
}

QAccessible::State ReplyLogAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString ReplyLogAccessible::text(QAccessible::Text t) const
{
    return t == QAccessible::Value ? QString() : QAccessibleWidget::text(t); // the text is read through the interface
}

void ReplyLogAccessible::selection(int index, int *start, int *end) const
{
    *start = *end = 0;
    if (index == 0 && selectionCount() == 1) {
        *start = int(std::min(Log()->m_anchor, Log()->m_caret));
        *end = int(std::max(Log()->m_anchor, Log()->m_caret));
    }
}

int ReplyLogAccessible::selectionCount() const
{
    return Log()->m_anchor != Log()->m_caret ? 1 : 0;
}

void ReplyLogAccessible::addSelection(int start, int end)
{
    setSelection(0, start, end);
}

void ReplyLogAccessible::removeSelection(int)
{
    // Collapsing the selection onto the caret leaves the caret where it was.
    Log()->SetSelection(Log()->m_caret, Log()->m_caret);
}

void ReplyLogAccessible::setSelection(int, int start, int end)
{
    // The order is kept: start becomes the anchor and end the caret, even when end is the smaller.
    Log()->SetSelection(Clamped(start), Clamped(end));
}

int ReplyLogAccessible::cursorPosition() const
{
    return int(Log()->m_caret);
}

void ReplyLogAccessible::setCursorPosition(int position)
{
    Log()->SetSelection(Clamped(position), Clamped(position));
}

QString ReplyLogAccessible::text(int start, int end) const
{
    return Log()->m_lines.Text().mid(Clamped(start), Clamped(end) - Clamped(start));
}

int ReplyLogAccessible::characterCount() const
{
    return int(Log()->CharacterCount());
}

QRect ReplyLogAccessible::characterRect(int offset) const
{
    const QRect rect = Log()->CharacterRect(Clamped(offset));
    // The log answers in viewport coordinates and screen readers use the screen's; only the corner
    // moves, the size stays.
    return QRect(Log()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int ReplyLogAccessible::offsetAtPoint(const QPoint &point) const
{
    return int(Log()->PositionAt(Log()->viewport()->mapFromGlobal(point)));
}

void ReplyLogAccessible::scrollToSubstring(int start, int)
{
    Log()->ShowPosition(Clamped(start));
}

QString ReplyLogAccessible::attributes(int offset, int *start, int *end) const
{
    *start = *end = offset;
    return QString();
}

ReplyLog *ReplyLogAccessible::Log() const
{
    return static_cast<ReplyLog *>(widget());
}

qsizetype ReplyLogAccessible::Clamped(int offset) const
{
    // The count itself is allowed, as the gap after the last character: in a log of 10 characters,
    // -3 becomes 0 and 99 becomes 10.
    return std::clamp<qsizetype>(offset, 0, Log()->CharacterCount());
}
