#pragma once

#include "windowdesign.h"

#include <QFont>
#include <QString>
#include <QWidget>

// Tahoma 8.25 pt, the face of every control.
inline QFont ControlFont()
{
    return DesignFont(QStringLiteral("Tahoma"), 8.25);
}

// Names a control by its design name, gives it the control font and puts it in place.
template <typename Control> Control *Placed(Control *control, const QString &name, const QRect &rect)
{
    control->setObjectName(name);
    control->setFont(ControlFont());
    control->setGeometry(rect);
    return control;
}
