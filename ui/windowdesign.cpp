#include "windowdesign.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>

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
        QFont::insertSubstitutions(ComicSans, QStringList{QStringLiteral("Comic Neue")} + SansSerifStandIns);
    return true;
}

} // namespace

QFont DesignFont(const QString &family, qreal points, bool bold, bool italic)
{
    [[maybe_unused]] static const bool facesReady = MakeDesignFacesAvailable();
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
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
