#pragma once

#include <QFont>
#include <QIcon>
#include <QRect>

// The window designs measure in twips; at 96 dpi logical a pixel is 15 twips, and Qt's high-dpi
// scaling does the rest.
constexpr int TwipsPerPixel = 15;
int Twips(int twips);
QRect TwipsRect(int left, int top, int width, int height);

// Makes the design's faces available: a Tahoma and a Comic Sans MS where the system has them,
// their stand-ins (Comic Neue, then any sans-serif face) where it does not.
void SetUpFonts();

// The console's windows and controls: Tahoma 8.25 pt.
QFont ConsoleFont(bool bold = false);
// The About window's face at the given size.
QFont AboutFont(qreal points, bool bold = false, bool italic = false);

QIcon ProgramIcon();
