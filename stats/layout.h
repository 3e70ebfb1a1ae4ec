#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

// The windows are laid out absolutely in twips, at 15 twips to the pixel.
constexpr int TwipsPerPixel = 15;

constexpr int Pixels(int twips)
{
    return (twips + TwipsPerPixel / 2) / TwipsPerPixel;
}

inline QRect TwipRect(int x, int y, int width, int height)
{
    return {Pixels(x), Pixels(y), Pixels(width), Pixels(height)};
}

// Tahoma 8.25 pt, the face of every control; where the system lacks Tahoma, a sans-serif
// stand-in. Weight and slant are set explicitly, so a control does not take them from a bold
// frame around it.
QFont ControlFont();

// Names a control by its design name, gives it the control font and puts it in place.
template <typename Control> Control *Placed(Control *control, const QString &name, const QRect &rect)
{
    control->setObjectName(name);
    control->setFont(ControlFont());
    control->setGeometry(rect);
    return control;
}
