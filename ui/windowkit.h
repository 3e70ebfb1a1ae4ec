#pragma once

#include "windowdesign.h"

#include <QAnyStringView>
#include <QRect>
#include <QWidget>

class QKeyEvent;
class QPushButton;

// Names a control by its design name (an empty name leaves it without one), gives it the control
// face and puts it in place.
template <typename Control> Control *Placed(Control *control, QAnyStringView name, const QRect &rect)
{
    if (!name.isEmpty())
        control->setObjectName(name);
    control->setFont(ControlFont());
    control->setGeometry(rect);
    return control;
}

// Moves the window so that its centre is the area's: a screen's free area, or the window it
// belongs to.
void CentreIn(QWidget *window, const QRect &area);

// Outside a dialog nothing routes Enter to a default button: Enter or Return that no control
// took clicks the focused button, else the window's default one, when it is enabled. True when
// the key was Enter or Return, which the window then keeps.
bool ClickOnEnter(const QKeyEvent *event, const QWidget *window, QPushButton *defaultButton);
