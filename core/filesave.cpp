#include "filesave.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// What the disk holds of this file is all that was written to it; a write that only reached the
// system's cache does not count.
std::optional<QString> SyncToDisk(QFileDevice &file)
{
    if (!file.flush())
        return file.errorString();
#ifdef Q_OS_WIN
    const bool synced = _commit(file.handle()) == 0;
#else
    const bool synced = ::fsync(file.handle()) == 0;
#endif
    if (!synced)
        return QString::fromLocal8Bit(std::strerror(errno));
    return std::nullopt;
}

// The file must be open unbuffered: a short write then comes back at once, and the next one
// brings the system's reason (a buffered device would report a short write at its last flush,
// without one).
std::optional<QString> WriteAll(QFileDevice &file, QByteArrayView bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return file.errorString();
        done += written;
    }
    return std::nullopt;
}

std::optional<QString> WriteAllToDisk(QFileDevice &file, QByteArrayView bytes)
{
    if (const auto failure = WriteAll(file, bytes))
        return failure;
    return SyncToDisk(file);
}

// The folder will not take a temporary file, but the file may be changed where it is.
bool OnlyTheFileIsWritable(const QString &path)
{
    const QFileInfo file(path);
    return file.isFile() && file.isWritable() && !QFileInfo(file.absolutePath()).isWritable();
}

std::optional<QString> RewriteInPlace(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Unlike WriteOnly, ReadWrite keeps the old content for now.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return file.errorString();
    const qint64 oldSize = file.size();
    if (bytes.size() > oldSize) {
        // Claim the room for the longer content behind the old one; if the disk is full, give
        // back what was claimed and the old content is as it was.
        if (!file.seek(oldSize))
            return file.errorString();
        if (const auto failure = WriteAllToDisk(file, QByteArrayView(bytes).sliced(oldSize))) {
            file.resize(oldSize);
            return failure;
        }
    }
    if (!file.seek(0))
        return file.errorString();
    if (const auto failure = WriteAll(file, QByteArrayView(bytes).first(qMin<qint64>(oldSize, bytes.size()))))
        return failure;
    if (bytes.size() < oldSize && !file.resize(bytes.size()))
        return file.errorString();
    return SyncToDisk(file);
}

} // namespace

std::optional<QString> SaveWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (OnlyTheFileIsWritable(path))
            return RewriteInPlace(path, bytes);
        return file.errorString();
    }
    // The sync is checked here: commit() makes one but does not look at whether it worked.
    if (const auto failure = WriteAllToDisk(file, bytes)) {
        file.cancelWriting();
        file.commit(); // removes the temporary file
        return failure;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

std::optional<QString> MakeFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(folder));
    return std::nullopt;
}
