#pragma once

#include <QAccessibleWidget>

class ReplyLog;

// What a screen reader reads of the reply log: its text, its selection and where each character
// is, as a read-only text box tells it; and what it is told as the log changes.
class ReplyLogAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit ReplyLogAccessible(ReplyLog *log);

    // Has Qt ask this for every reply log's interface; once a program is enough.
    static void Install();
    static void TellInserted(ReplyLog *log, qsizetype position, const QString &text);
    static void TellRemoved(ReplyLog *log, const QString &text); // all of it, from the start
    static void TellSelected(ReplyLog *log, qsizetype anchor, qsizetype caret);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;

    void selection(int index, int *start, int *end) const override;
    int selectionCount() const override;
    void addSelection(int start, int end) override;
    void removeSelection(int index) override;
    void setSelection(int index, int start, int end) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int start, int end) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int start, int end) override;
    QString attributes(int offset, int *start, int *end) const override;

private:
    ReplyLog *Log() const;
    qsizetype Clamped(int offset) const;
};
