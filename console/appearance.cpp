#include "appearance.h"

QFont ConsoleFont(bool bold)
{
    return DesignFont(QStringLiteral("Tahoma"), 8.25, bold);
}

QFont AboutFont(qreal points, bool bold, bool italic)
{
    return DesignFont(QStringLiteral("Comic Sans MS"), points, bold, italic);
}

QIcon ProgramIcon()
{
    return IconFromPictures(QStringLiteral(":/kestrow/icon"));
}
