#include "appearance.h"

#include <QFontDatabase>

QFont AboutFont(qreal points, bool bold, bool italic)
{
    return DesignFont(QStringLiteral("Comic Sans MS"), points, bold, italic);
}

QIcon ProgramIcon()
{
    return IconFromPictures(QStringLiteral(":/kestrow/icon"));
}

QFont FixedWidthLogFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(ControlFont().pointSizeF());
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // Set, so that the log does not take them from its bold frame.
    font.setBold(false);
    font.setItalic(false);
    return font;
}
