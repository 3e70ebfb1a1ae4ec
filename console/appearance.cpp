#include "appearance.h"

QFont AboutFont(qreal points, bool bold, bool italic)
{
    return DesignFont(QStringLiteral("Comic Sans MS"), points, bold, italic);
}

QIcon ProgramIcon()
{
    return IconFromPictures(QStringLiteral(":/kestrow/icon"));
}
