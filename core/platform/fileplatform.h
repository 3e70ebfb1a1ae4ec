#pragma once

#include "fileread.h"

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

#include <optional>

class QFile;

// Why the file's last operation failed, as a clause set inside the caller's sentence: Qt's words,
// without the full stop the Windows messages end with.
inline QString FileReason(const QFileDevice &file)
{
    QString reason = file.errorString();
    if (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason;
}

// What the file functions need of the system that differs from one to the next: one function
// each, in fileplatform_posix.cpp and fileplatform_windows.cpp.

// The folder below which the user's programs keep their settings: the roaming folder on Windows,
// so they follow the user from machine to machine; XDG's configuration folder elsewhere. Empty
// when the system names none.
QString UserConfigurationFolder();

// The same for reading and writing, for a rewrite in place.
std::optional<QString> OpenPlainFileForRewriting(QFile &file, const QString &path);

// Why the path names something the programs must not replace with a file of their own (a folder,
// a FIFO, a device), or nothing when it names a plain file or nothing at all.
std::optional<QString> WhyNotAPlainFile(const QString &path);

// Whether a new file can be made in the folder (the save makes its copy there), as the system
// would answer the save itself.
bool FolderTakesNewFiles(const QString &folder);

// Writes all the bytes at the file's position, or says what the system said when it could not
// ("No space left on device").
std::optional<QString> WriteAll(QFileDevice &file, QByteArrayView bytes);

// Flushes what was written and makes the system put it on the disk; a write that only reached
// the system's cache does not count.
std::optional<QString> SyncFileToDisk(QFileDevice &file);

// Makes a rename or a new file in the folder survive a power cut (a no-op where the system does
// that itself).
std::optional<QString> SyncFolderToDisk(const QString &folder);

// Puts the file at from in place of the file at to, in one step.
std::optional<QString> ReplaceFile(const QString &from, const QString &to);

// What of the old file's access TakeOwnerAndModeOf could give its copy.
struct CopyAccess {
    // The owner and the group: not kept for another user's file, or a group this user is not in.
    // The copy then takes no group rights, so that nobody gains any by the save.
    bool ownerKept = true;
    // Why its access list or its own attributes could not be given to the copy, if they could
    // not: the copy would then grant what the file does not.
    std::optional<QString> attributesFailure;
};

// Gives the new file the owner, the group, the permissions, the access list and the user's own
// attributes (user.*) of the file it is to replace, or, with no file there, what a new file gets
// in that folder (the folder's owner's, when root saves in another user's folder): a copy made
// under a private temporary name must not leave a page unreadable by the web server, grant more
// than the file did, or make root's save the file root's.
CopyAccess TakeOwnerAndModeOf(QFileDevice &copy, const QString &original);

// Gives what root has just made (a folder, a lock file) to the owner of the folder it is in, so
// that root's save of another user's settings leaves them the user's to change. Does nothing for
// any other user.
void GiveToFolderOwner(const QString &path);

// Whether the path is a symbolic link that root must not follow: one another user made, which
// could lead root's write to any file of the system.
bool IsForeignLink(const QString &path);

// Claims the room for size bytes in the file without changing its length or content, where the
// system can, so that a rewrite in place finds the disk full before it has changed anything.
// Where it cannot (some network file systems), nothing is claimed and nothing is said.
std::optional<QString> ClaimRoom(QFileDevice &file, qint64 size);

// An advisory lock on a lock file that is never deleted: the system lets go of it when the
// holder ends, however it ends, so a killed program can leave no lock behind.
class FileLock
{
public:
    explicit FileLock(const QString &lockFile);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    enum class Result { Locked, HeldElsewhere, Failed };
    // One try, without waiting.
    Result TryLock();
    // Why the lock file could not be opened or locked, after Failed.
    QString Failure() const { return m_failure; }

private:
    QString m_path;
    QString m_failure;
    qintptr m_handle = -1;
    bool m_locked = false;
};
