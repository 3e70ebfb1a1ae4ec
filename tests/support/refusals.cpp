#include "refusals.h"

#include <QDir>
#include <QFile>

// The same on every system once the disk is mounted.
bool SmallDisk::FillLeaving(int freePages)
{
    constexpr qint64 Page = 4096;
    QFile filler(QDir(m_folder).filePath(QStringLiteral("filler")));
    if (!m_mounted || !filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray page(Page, 'f');
    while (filler.write(page) == Page) {
    }
    filler.close();
    // Wine refuses to set a file on a full disk to the length it has: only a shorter one is set.
    const qint64 length = qMax<qint64>(0, filler.size() / Page - freePages) * Page;
    return length == filler.size() || QFile::resize(filler.fileName(), length);
}
