#include "layout.h"

#include <QFileInfo>
#include <QFontDatabase>

namespace {

const QString Tahoma = QStringLiteral("Tahoma");

bool HasFamily(const QString &family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

// Debian's fonts-wine ships a Tahoma outside the folders the font configuration searches.
bool MakeTahomaAvailable()
{
    if (!HasFamily(Tahoma)) {
        for (const char *file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}) {
            if (QFileInfo::exists(QLatin1String(file)))
                QFontDatabase::addApplicationFont(QLatin1String(file));
        }
    }
    if (!HasFamily(Tahoma))
        QFont::insertSubstitutions(
            Tahoma, {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("Sans Serif")});
    return true;
}

} // namespace

QFont ControlFont()
{
    [[maybe_unused]] static const bool faceReady = MakeTahomaAvailable();
    QFont font(Tahoma);
    font.setPointSizeF(8.25);
    font.setBold(false);
    font.setItalic(false);
    return font;
}
