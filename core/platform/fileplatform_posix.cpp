#include "fileplatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QString SystemReason(int error = errno)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder of that name is in the way");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a FIFO, not a plain file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a plain file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a plain file");
    return QStringLiteral("it is not a plain file");
}

// Opens without waiting (O_NONBLOCK: a FIFO with no writer would hold the open), looks at what
// was opened, and only then gives a plain file to the QFile.
std::optional<QString> OpenPlainFile(QFile &file, const QString &path, int access, QIODevice::OpenMode mode)
{
    const int fd = ::open(QFile::encodeName(path).constData(), access | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A socket cannot be opened at all ("No such device or address"): it is said as what it is.
        const int error = errno;
        if (const auto kind = WhyNotAPlainFile(path))
            return kind;
        return SystemReason(error);
    }
    struct stat status {
    };
    const bool looked = ::fstat(fd, &status) == 0;
    if (!looked || !S_ISREG(status.st_mode)) {
        const QString why = looked ? KindOf(status.st_mode) : SystemReason();
        ::close(fd);
        return why;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return FileReason(file);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> OpenPlainFileForReading(QFile &file, const QString &path)
{
    return OpenPlainFile(file, path, O_RDONLY, QIODevice::ReadOnly);
}

std::optional<QString> OpenPlainFileForRewriting(QFile &file, const QString &path)
{
    return OpenPlainFile(file, path, O_RDWR, QIODevice::ReadWrite | QIODevice::Unbuffered);
}

std::optional<QString> WhyNotAPlainFile(const QString &path)
{
    struct stat status {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return errno == ENOENT ? std::nullopt : std::optional<QString>(SystemReason());
    if (S_ISREG(status.st_mode))
        return std::nullopt;
    return KindOf(status.st_mode);
}

bool FolderTakesNewFiles(const QString &folder)
{
    // Qt asks access(2), which knows the mode bits, the access lists and a read-only mount.
    return QFileInfo(folder).isWritable();
}

std::optional<QString> WriteAll(QFileDevice &file, QByteArrayView bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return FileReason(file);
        done += written;
    }
    return std::nullopt;
}

std::optional<QString> SyncFileToDisk(QFileDevice &file)
{
    if (!file.flush())
        return FileReason(file);
    if (::fsync(file.handle()) != 0)
        return SystemReason();
    return std::nullopt;
}

std::optional<QString> SyncFolderToDisk(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return SystemReason();
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL; // some file systems sync no folders
    const int error = errno;
    ::close(fd);
    if (!synced)
        return SystemReason(error);
    return std::nullopt;
}

std::optional<QString> ReplaceFile(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return SystemReason();
    return std::nullopt;
}

namespace {

// The access list and the user's own attributes of the file, on the copy: without its access
// list the copy's group bits, which hold the list's mask, would become the group's own rights.
// Attributes of the other kinds are the system's (a security label, set for the copy by its
// policy) or root's alone.
std::optional<QString> TakeAttributesOf(int copy, const QByteArray &original, bool groupKept)
{
    static const QByteArray AccessList("system.posix_acl_access");
    // The copy may have taken a default access list from its folder, which the file did not have.
    if (::fremovexattr(copy, AccessList.constData()) != 0 && errno != ENODATA && errno != ENOTSUP)
        return QStringLiteral("the access list of its new copy cannot be set: ") + SystemReason();
    QByteArray names;
    for (;;) {
        const ssize_t size = ::listxattr(original.constData(), nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP
                       ? std::nullopt
                       : std::optional<QString>(QStringLiteral("its attributes cannot be read: ") + SystemReason());
        names.resize(size);
        const ssize_t listed = ::listxattr(original.constData(), names.data(), names.size());
        if (listed >= 0) {
            names.resize(listed);
            break;
        }
        if (errno != ERANGE) // grown since: ask again
            return QStringLiteral("its attributes cannot be read: ") + SystemReason();
    }
    for (const QByteArray &name : names.split('\0')) {
        if (name != AccessList && !name.startsWith("user."))
            continue;
        // The list's rights for the owning group would go to the copy's other group.
        if (name == AccessList && !groupKept)
            return QStringLiteral("it has an access list, and its new copy cannot keep its group");
        QByteArray value;
        ssize_t size = ::getxattr(original.constData(), name.constData(), nullptr, 0);
        if (size >= 0) {
            value.resize(size);
            size = ::getxattr(original.constData(), name.constData(), value.data(), value.size());
        }
        if (size < 0) {
            if (errno == ENODATA) // removed since
                continue;
            return QStringLiteral("its attribute %1 cannot be read: %2").arg(QString::fromUtf8(name), SystemReason());
        }
        if (::fsetxattr(copy, name.constData(), value.constData(), size, 0) != 0)
            return QStringLiteral("its attribute %1 cannot be given to its new copy: %2")
                .arg(QString::fromUtf8(name), SystemReason());
    }
    return std::nullopt;
}

} // namespace

CopyAccess TakeOwnerAndModeOf(QFileDevice &copy, const QString &original)
{
    const QByteArray path = QFile::encodeName(original);
    struct stat status {
    };
    if (::stat(path.constData(), &status) == 0) {
        // Root can give the file away; anyone else can keep at most the group, when a member.
        const uid_t owner = ::geteuid() == 0 ? status.st_uid : static_cast<uid_t>(-1);
        ::fchown(copy.handle(), owner, status.st_gid);
        struct stat copied {
        };
        const bool looked = ::fstat(copy.handle(), &copied) == 0;
        const bool ownerKept = looked && copied.st_uid == status.st_uid;
        const bool groupKept = looked && copied.st_gid == status.st_gid;
        // The file's group bits on a copy of another group would give that group the file's
        // rights: they go, so that nobody gains by the save. After the change of owner, which
        // clears the set-id bits.
        const mode_t group = S_IRWXG | S_ISGID;
        ::fchmod(copy.handle(), status.st_mode & 07777 & (groupKept ? 07777 : ~group));
        CopyAccess access;
        access.ownerKept = ownerKept && groupKept;
        if (const auto failure = TakeAttributesOf(copy.handle(), path, groupKept))
            access.attributesFailure = *failure;
        return access;
    }
    // What open() gives a new file: everyone may read and write, less what the umask takes.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(copy.handle(), 0666 & ~mask);
    if (::geteuid() == 0) {
        struct stat folder {
        };
        if (::stat(QFile::encodeName(QFileInfo(original).absolutePath()).constData(), &folder) == 0)
            ::fchown(copy.handle(), folder.st_uid, folder.st_gid);
    }
    return {};
}

void GiveToFolderOwner(const QString &path)
{
    if (::geteuid() != 0)
        return;
    struct stat folder {
    };
    if (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder) == 0)
        ::lchown(QFile::encodeName(path).constData(), folder.st_uid, folder.st_gid);
}

bool IsForeignLink(const QString &path)
{
    struct stat link {
    };
    return ::geteuid() == 0 && ::lstat(QFile::encodeName(path).constData(), &link) == 0 && S_ISLNK(link.st_mode) &&
           link.st_uid != 0;
}

std::optional<QString> ClaimRoom(QFileDevice &file, qint64 size)
{
#ifdef FALLOC_FL_KEEP_SIZE
    if (::fallocate(file.handle(), FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        return SystemReason();
#else
    Q_UNUSED(file);
    Q_UNUSED(size);
#endif
    return std::nullopt;
}

FileLock::FileLock(const QString &lockFile) : m_path(lockFile) {}

FileLock::~FileLock()
{
    // Closing lets go of the lock; the file stays, for the next writer to lock.
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle));
}

FileLock::Result FileLock::TryLock()
{
    if (m_locked)
        return Result::Locked;
    if (m_handle < 0) {
        // Never through a link (root would make whatever file it leads to). Network file systems
        // lock only a file open for writing; a lock file another user made may give reading only.
        const QByteArray path = QFile::encodeName(m_path);
        const int flags = O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
        int fd = ::open(path.constData(), O_RDWR | flags, 0644);
        if (fd < 0 && errno == EACCES)
            fd = ::open(path.constData(), O_RDONLY | flags, 0644);
        if (fd < 0) {
            m_failure = SystemReason();
            return Result::Failed;
        }
        m_handle = fd;
        GiveToFolderOwner(m_path);
    }
    if (::flock(static_cast<int>(m_handle), LOCK_EX | LOCK_NB) == 0) {
        m_locked = true;
        return Result::Locked;
    }
    if (errno == EWOULDBLOCK || errno == EINTR)
        return Result::HeldElsewhere;
    m_failure = SystemReason();
    return Result::Failed;
}

QString UserConfigurationFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}
