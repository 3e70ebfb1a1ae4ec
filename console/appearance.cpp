#include "appearance.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>

namespace {

const QString Tahoma = QStringLiteral("Tahoma");
const QString ComicSans = QStringLiteral("Comic Sans MS");
const QStringList SansSerifStandIns = {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                       QStringLiteral("Sans Serif")};

// Debian's fonts-wine ships a Tahoma outside the folders the font configuration searches.
const QStringList TahomaFiles = {QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"),
                                 QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf")};

bool HasFamily(const QString &family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

} // namespace

int Twips(int twips)
{
    return (twips + TwipsPerPixel / 2) / TwipsPerPixel;
}

QRect TwipsRect(int left, int top, int width, int height)
{
    return {Twips(left), Twips(top), Twips(width), Twips(height)};
}

void SetUpFonts()
{
    if (!HasFamily(Tahoma)) {
        for (const QString &file : TahomaFiles) {
            if (QFileInfo::exists(file))
                QFontDatabase::addApplicationFont(file);
        }
    }
    if (!HasFamily(Tahoma))
        QFont::insertSubstitutions(Tahoma, SansSerifStandIns);
    if (!HasFamily(ComicSans)) {
        QStringList standIns = SansSerifStandIns;
        standIns.prepend(QStringLiteral("Comic Neue"));
        QFont::insertSubstitutions(ComicSans, standIns);
    }
}

QFont ConsoleFont(bool bold)
{
    QFont font(Tahoma);
    font.setPointSizeF(8.25);
    font.setBold(bold);
    return font;
}

QFont AboutFont(qreal points, bool bold, bool italic)
{
    QFont font(ComicSans);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QIcon ProgramIcon()
{
    // A console prompt on a dark tile, drawn rather than shipped as a file.
    QIcon icon;
    for (const int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0x1e, 0x2a, 0x3a));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
        QPen pen(QColor(0x4c, 0xd9, 0x64), qMax(1.5, size / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        const qreal unit = size / 8.0;
        painter.drawPolyline(QPolygonF{{2 * unit, 2.5 * unit}, {4 * unit, 4 * unit}, {2 * unit, 5.5 * unit}});
        painter.drawLine(QPointF(4.5 * unit, 5.8 * unit), QPointF(6.2 * unit, 5.8 * unit));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
