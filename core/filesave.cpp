#include "filesave.h"

#include "fileplatform.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

const QString CopyMark = QStringLiteral(".kestrow-");
constexpr qsizetype CopyLetters = 6; // QTemporaryFile's XXXXXX
// A copy only a few seconds old may be another writer's, on its way.
constexpr int StaleCopySeconds = 10;

// The folder will not take a new file, but the file may be changed where it is.
bool OnlyTheFileIsWritable(const QString &path)
{
    const QFileInfo file(path);
    return file.isFile() && file.isWritable() && !FolderTakesNewFiles(file.absolutePath());
}

// The whole content from the start in one write, then the length: a reader may see the new front
// and the old tail for that moment, never the tail first. The room is claimed before anything is
// written, so a full disk leaves the old content as it was.
std::optional<QString> RewriteInPlace(const QString &path, const QByteArray &bytes)
{
    QFile file;
    if (const auto failure = OpenPlainFileForRewriting(file, path))
        return failure;
    if (const auto failure = ClaimRoom(file, bytes.size()))
        return failure;
    if (!file.seek(0))
        return FileReason(file);
    if (const auto failure = WriteAll(file, bytes))
        return failure;
    if (file.size() > bytes.size() && !file.resize(bytes.size()))
        return FileReason(file);
    return SyncFileToDisk(file);
}

void RemoveStaleCopies(const QString &folder, const QString &fileName)
{
    const QFileInfoList candidates = QDir(folder).entryInfoList(
        {QLatin1Char('.') + fileName + CopyMark + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &candidate : candidates) {
        if (IsOwnCopyName(candidate.fileName(), fileName) &&
            candidate.lastModified().secsTo(QDateTime::currentDateTime()) > StaleCopySeconds)
            QFile::remove(candidate.absoluteFilePath());
    }
}

bool IsReadOnly(const QFileInfo &file)
{
    return file.exists() && !(file.isWritable() && file.permission(QFileDevice::WriteOwner));
}

} // namespace

std::optional<QString> FileBehind(const QString &path, QString &file)
{
    const QFileInfo link(path);
    file = path;
    if (!link.isSymLink())
        return std::nullopt;
    if (IsForeignLink(path))
        return QStringLiteral("it is a symbolic link another user made, which root does not follow");
    file = link.canonicalFilePath();
    if (!file.isEmpty())
        return std::nullopt;
    // A link to a file that is not there yet makes it; a link that leads round in a loop, nowhere.
    const QFileInfo pointed(link.symLinkTarget());
    if (link.symLinkTarget().isEmpty() || pointed.isSymLink() || !QFileInfo(pointed.absolutePath()).isDir())
        return QStringLiteral("it is a symbolic link that leads to no file");
    file = pointed.absoluteFilePath();
    return std::nullopt;
}

bool IsOwnCopyName(const QString &name, const QString &fileName)
{
    const QString start = QLatin1Char('.') + fileName + CopyMark;
    if (name.size() != start.size() + CopyLetters || !name.startsWith(start))
        return false;
    // QTemporaryFile fills its XXXXXX with ASCII letters alone.
    const auto isLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    return std::all_of(name.cend() - CopyLetters, name.cend(), isLetter);
}

namespace {

std::optional<QString> SaveWholeFileFor(const QString &path, const QByteArray &bytes, InPlace inPlace, QString &target);

} // namespace

std::optional<QString> SaveWholeFile(const QString &path, const QByteArray &bytes, InPlace inPlace)
{
    // Copies a killed writer left are looked for once the file is saved (or could not be): the
    // listing of the folder never stands between the caller and the write.
    QString target;
    const std::optional<QString> failure = SaveWholeFileFor(path, bytes, inPlace, target);
    if (!target.isEmpty()) {
        const QFileInfo info(target);
        RemoveStaleCopies(info.absolutePath(), info.fileName());
    }
    return failure;
}

namespace {

std::optional<QString> SaveWholeFileFor(const QString &path, const QByteArray &bytes, InPlace inPlace, QString &target)
{
    if (const auto failure = FileBehind(path, target))
        return failure;
    if (const auto failure = WhyNotAPlainFile(target))
        return failure;
    const QFileInfo info(target);
    // Renaming a copy over it would need only a writable folder: its owner's choice binds root too.
    if (IsReadOnly(info))
        return QStringLiteral("the file is read-only");
    const QString folder = info.absolutePath();

    std::optional<QTemporaryFile> copy(
        std::in_place, QDir(folder).filePath(QLatin1Char('.') + info.fileName() + CopyMark + QStringLiteral("XXXXXX")));
    if (!copy->open()) {
        if (inPlace == InPlace::Rewrite && OnlyTheFileIsWritable(target))
            return RewriteInPlace(target, bytes);
        return FileReason(*copy);
    }
    // Until the rename the copy is removed whatever goes wrong: it goes with the object. It is
    // written unbuffered, so that a short write comes back at once and the next one brings the
    // system's reason ("No space left on device").
    const CopyAccess access = TakeOwnerAndModeOf(*copy, target);
    if (inPlace == InPlace::Rewrite && info.exists() && (!access.ownerKept || access.attributesFailure))
        return RewriteInPlace(target, bytes); // the same file, its owner, group and access list kept
    // A copy that would grant what the file does not is not put in its place.
    if (access.attributesFailure)
        return access.attributesFailure;
    QFile out;
    if (!out.open(copy->handle(), QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        return FileReason(out);
    if (const auto failure = WriteAll(out, bytes))
        return failure;
    if (const auto failure = SyncFileToDisk(out))
        return failure;
    out.close();
    // QTemporaryFile::close() keeps the file open for a reopen, and Windows renames no file held
    // open so: the object goes before the rename, and the copy is removed by name if it fails.
    const QString copyName = copy->fileName();
    copy->setAutoRemove(false);
    copy.reset();
    if (const auto failure = ReplaceFile(copyName, target)) {
        QFile::remove(copyName);
        return failure;
    }
    // The new name is on the disk only once the folder is.
    if (const auto failure = SyncFolderToDisk(folder))
        return QStringLiteral("the file was replaced, but the change of its folder did not reach the disk: ") +
               *failure;
    return std::nullopt;
}

} // namespace

std::optional<QString> MakeFolder(const QString &folder)
{
    QStringList missing;
    for (QString above = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()); !QFileInfo::exists(above);
         above = QFileInfo(above).absolutePath()) {
        missing.prepend(above);
        if (QFileInfo(above).isRoot())
            break;
    }
    if (!QDir().mkpath(folder))
        return QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(folder));
    for (const QString &made : std::as_const(missing))
        GiveToFolderOwner(made);
    return std::nullopt;
}
