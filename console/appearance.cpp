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
    // The system's own face may stand for one that is not installed and come out proportional (as
    // "Courier New" under Wine): then the first fixed-pitch face installed of a few well known ones.
    const QStringList installed = QFontDatabase::families();
    const QStringList candidates = {font.family(),
                                    QStringLiteral("Consolas"),
                                    QStringLiteral("Cascadia Mono"),
                                    QStringLiteral("Courier New"),
                                    QStringLiteral("DejaVu Sans Mono"),
                                    QStringLiteral("Liberation Mono"),
                                    QStringLiteral("Noto Sans Mono"),
                                    QStringLiteral("Courier")};
    for (const QString &family : std::as_const(candidates)) {
        if (installed.contains(family, Qt::CaseInsensitive) && QFontDatabase::isFixedPitch(family)) {
            font.setFamily(family);
            break;
        }
    }
    font.setPointSizeF(ControlFont().pointSizeF());
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // Set, so that the log does not take them from its bold frame.
    font.setBold(false);
    font.setItalic(false);
    return font;
}
