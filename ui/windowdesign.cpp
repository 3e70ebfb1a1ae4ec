#include "windowdesign.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QtMath>

namespace {

const QString Tahoma = QStringLiteral("Tahoma");
const QString ComicSans = QStringLiteral("Comic Sans MS");
const QString ComicNeue = QStringLiteral("Comic Neue");
const QStringList SansSerifStandIns = {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                       QStringLiteral("Sans Serif")};

// Debian's fonts-wine ships a Tahoma outside the folders the font configuration searches.
const QStringList TahomaFiles = {QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"),
                                 QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf")};

// How wide a face sets this text, in pixels for each pixel of its size: Tahoma 25.7, Comic Neue
// (Comic Sans MS's stand-in) 24.6, DejaVu Sans 29.2, the same at every size.
const QString WidthSample = QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789");
constexpr qreal TahomaWidth = 25.66;
constexpr qreal ComicNeueWidth = 24.56;

bool useStandIns = false;

bool HasFamily(const QString &family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

bool MakeDesignFacesAvailable()
{
    if (!HasFamily(Tahoma)) {
        for (const QString &file : TahomaFiles) {
            if (QFileInfo::exists(file))
                QFontDatabase::addApplicationFont(file);
        }
    }
    if (!HasFamily(Tahoma))
        QFont::insertSubstitutions(Tahoma, SansSerifStandIns);
    if (!HasFamily(ComicSans))
        QFont::insertSubstitutions(ComicSans, QStringList{ComicNeue} + SansSerifStandIns);
    return true;
}

qreal WidthOf(const QFont &font)
{
    const int pixels = QFontInfo(font).pixelSize();
    return pixels > 0 ? QFontMetricsF(font).horizontalAdvance(WidthSample) / pixels : 0;
}

QString FirstSansSerifStandIn()
{
    for (const QString &standIn : SansSerifStandIns) {
        if (HasFamily(standIn))
            return standIn;
    }
    return SansSerifStandIns.last();
}

} // namespace

void UseStandInFaces(bool standIns)
{
    useStandIns = standIns;
}

QFont DesignFont(const QString &family, qreal points, bool bold, bool italic)
{
    [[maybe_unused]] static const bool facesReady = MakeDesignFacesAvailable();
    // A missing face is stood in for by the substitutions above, under its own name.
    QFont font(useStandIns ? FirstSansSerifStandIn() : family);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    // A wider stand-in is narrowed to the design face's width (Qt scales what has no narrow cut).
    if (useStandIns || QFontInfo(font).family().compare(family, Qt::CaseInsensitive) != 0) {
        const qreal width = family == ComicSans ? ComicNeueWidth : TahomaWidth;
        const qreal standInWidth = WidthOf(font);
        if (standInWidth > width)
            font.setStretch(qBound(70, qFloor(100 * width / standInWidth), 100));
    }
    return font;
}

QFont ControlFont(bool bold)
{
    return DesignFont(QStringLiteral("Tahoma"), 8.25, bold);
}

QIcon IconFromPictures(const QString &resourceFolder)
{
    QIcon icon;
    for (const QFileInfo &picture : QDir(resourceFolder).entryInfoList({QStringLiteral("*.png")}, QDir::Files))
        icon.addFile(picture.filePath());
    return icon;
}

void GiveWholeCaption(QLabel *label)
{
    const int needed = label->sizeHint().width();
    if (needed <= label->width() || !label->parentWidget())
        return;
    int room = label->parentWidget()->width() - label->x();
    for (const QWidget *sibling : label->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const QRect other = sibling->geometry();
        const bool sameRow = other.top() <= label->geometry().bottom() && other.bottom() >= label->y();
        if (sibling != label && sameRow && other.left() >= label->geometry().right())
            room = qMin(room, other.left() - label->x());
    }
    label->resize(qMin(needed, qMax(room, label->width())), label->height());
}
