#pragma once

#include <QFont>
#include <QIcon>
#include <QRect>
#include <QString>

// The window designs measure in twips; at 96 dpi logical a pixel is 15 twips, and Qt's high-dpi
// scaling does the rest.
constexpr int TwipsPerPixel = 15;

constexpr int Twips(int twips)
{
    return (twips + TwipsPerPixel / 2) / TwipsPerPixel;
}

constexpr QRect TwipsRect(int left, int top, int width, int height)
{
    return {Twips(left), Twips(top), Twips(width), Twips(height)};
}

// A face of the designs (Tahoma for the controls, Comic Sans MS in the About window) at the given
// size. The first call makes them available: Debian's Tahoma from where fonts-wine keeps it, and
// stand-ins where a face is missing (Comic Neue for Comic Sans MS, then a sans-serif face), each
// narrowed to the width of the face it stands in for, so the designs' captions fit it too.
// Weight and slant are always set, so a control does not take them from a bold frame around it.
QFont DesignFont(const QString &family, qreal points, bool bold = false, bool italic = false);

// Tahoma 8.25 pt, the face of every control of both programs' windows.
QFont ControlFont(bool bold = false);

// Uses the stand-ins from now on, as on a system without the designs' faces: for the tests that
// lay the windows out in every face they may meet.
void UseStandInFaces(bool standIns);

// A program's icon from the pictures in a resource folder, one per size: those the build renders
// from the program's SVG in packaging/icons/, the same pictures the desktop shows.
QIcon IconFromPictures(const QString &resourceFolder);

class QLabel;

// A caption that does not fit its design's rectangle (another face, another size) gets the room
// it needs to its right, as far as the next control of its row; where it stands stays as
// designed.
void GiveWholeCaption(QLabel *label);
