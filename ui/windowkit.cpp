#include "windowkit.h"

#include <QKeyEvent>
#include <QPushButton>

void CentreIn(QWidget *window, const QRect &area)
{
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

bool ClickOnEnter(const QKeyEvent *event, const QWidget *window, QPushButton *defaultButton)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    auto *button = qobject_cast<QPushButton *>(window->focusWidget());
    if (!button || !button->isEnabled())
        button = defaultButton;
    if (button && button->isEnabled())
        button->click();
    return true;
}
