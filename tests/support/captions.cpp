#include "captions.h"

#include "wrappingcheckbox.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

// Whether the caption fits the room: on one line, or where it may wrap, in lines of whole words
// that all fit in the room's height.
bool Fits(const QFontMetrics &metrics, const QString &caption, const QRect &room, bool wraps)
{
    if (metrics.horizontalAdvance(caption) <= room.width())
        return metrics.height() <= room.height() || !wraps;
    if (!wraps)
        return false;
    const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, caption);
    return needed.width() <= room.width() && needed.height() <= room.height() + 2;
}

} // namespace

QStringList CutCaptions(const QWidget *window)
{
    QStringList cut;
    for (const QWidget *control : window->findChildren<QWidget *>()) {
        QString caption;
        bool fits = true;
        if (const auto *label = qobject_cast<const QLabel *>(control)) {
            caption = label->text();
            fits = label->sizeHint().width() <= label->width();
        } else if (const auto *box = qobject_cast<const QCheckBox *>(control)) {
            caption = box->text();
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = caption;
            const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            fits = Fits(box->fontMetrics(), caption, room, dynamic_cast<const WrappingCheckBox *>(box) != nullptr);
        } else if (const auto *button = qobject_cast<const QPushButton *>(control)) {
            caption = button->text();
            const int margins = 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            fits = button->fontMetrics().horizontalAdvance(caption) + margins <= button->width();
        } else if (const auto *frame = qobject_cast<const QGroupBox *>(control)) {
            caption = frame->title();
            fits = frame->fontMetrics().horizontalAdvance(caption) + frame->fontMetrics().height() <= frame->width();
        } else {
            continue;
        }
        if (!caption.isEmpty() && !fits)
            cut.append(control->objectName() + QStringLiteral(": ") + caption);
    }
    return cut;
}
