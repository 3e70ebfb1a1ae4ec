#include "fileplatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <io.h>
#include <string_view>
#include <windows.h>

// windows.h names its own ReplaceFile (a macro for ReplaceFileW); the one declared in
// fileplatform.h is meant here.
#undef ReplaceFile

namespace {

// An editor that keeps the file open, a virus scanner or an indexer looking at what was just
// written: another program may hold the file for a moment without letting it be changed. A
// replace or an open then tries again for this long before it tells the user.
constexpr ULONGLONG HeldWaitMs = 2000;
constexpr DWORD HeldPauseMs = 20;

QString SystemReason(DWORD error = GetLastError())
{
    wchar_t *text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString reason = text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("error %1").arg(error);
    LocalFree(text);
    // The messages end in a full stop; the reason is set inside a sentence of the caller's.
    if (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason;
}

// The path as the system's wide calls take it. Past the classic limit of MAX_PATH, which Windows
// keeps unless long paths are enabled both by the administrator and in the program's manifest,
// the path goes in the \\?\ form, which has none: absolute, with backslashes only and nothing
// left to resolve (no "." or ".."), since Windows takes it as it stands. Shorter paths go as they
// are, so that Windows still reads a device name (CON, NUL) in them as one.
std::wstring NativePath(const QString &path)
{
    constexpr qsizetype Limit = MAX_PATH - 12; // what CreateDirectoryW leaves for a file's name
    const QString given = QDir::toNativeSeparators(path);
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (given.startsWith(QLatin1String("\\\\?\\")) || (given.size() < Limit && native.size() < Limit))
        return given.toStdWString();
    if (native.startsWith(QLatin1String("\\\\")))
        native = QLatin1String("\\\\?\\UNC\\") + native.mid(2); // \\server\share\...
    else
        native.prepend(QLatin1String("\\\\?\\"));
    return native.toStdWString();
}

HANDLE HandleOf(QFileDevice &file)
{
    const int fd = file.handle();
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// Whether the error is what another program's hold on the file gives. A denied access counts
// only where a hold is what it most likely means (Windows denies the rename over a file someone
// has open, and the open of a file being deleted): a read the file's permissions deny would
// only wait for nothing.
bool IsHeld(DWORD error, bool deniedMayBeHeld)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           (deniedMayBeHeld && error == ERROR_ACCESS_DENIED);
}

// Makes the attempt until it succeeds, fails for another reason than a hold, or the wait is
// over. Returns ERROR_SUCCESS, or the last failure's error.
template <typename Attempt> DWORD RetriedWhileHeld(Attempt attempt, bool deniedMayBeHeld)
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (attempt())
            return ERROR_SUCCESS;
        const DWORD error = GetLastError();
        if (!IsHeld(error, deniedMayBeHeld) || GetTickCount64() - start >= HeldWaitMs)
            return error;
        Sleep(HeldPauseMs);
    }
}

// Why the file could not be had, in words for the user: what a hold means rather than the
// system's "being used by another process" alone.
QString FailureReason(DWORD error, const QString &change, bool deniedMayBeHeld)
{
    const QString seconds = QString::number(HeldWaitMs / 1000);
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return QStringLiteral("another program (an editor, a virus scanner) kept the file open for %1 seconds and "
                              "would not let it be %2")
            .arg(seconds, change);
    if (deniedMayBeHeld && error == ERROR_ACCESS_DENIED)
        return QStringLiteral("access to the file was denied for %1 seconds: another program (an editor, a virus "
                              "scanner) may hold it open, or you may not change it")
            .arg(seconds);
    return SystemReason(error);
}

const QString FolderInTheWay = QStringLiteral("a folder of that name is in the way");
const QString DeviceNotFile = QStringLiteral("it is a device, not a plain file");
const QString PipeNotFile = QStringLiteral("it is a pipe, not a plain file");

// Why the path names no file but a device (CON, NUL, COM1, LPT1, ... in any folder, with or
// without an extension on the systems that read them so) or a pipe: Windows says so by turning
// the full path into one of its device namespace.
std::optional<QString> WhyADeviceName(const std::wstring &path)
{
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return std::nullopt;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    full.resize(length < needed ? length : 0);
    const std::wstring_view deviceSpace = L"\\\\.\\";
    if (!full.starts_with(deviceSpace))
        return std::nullopt;
    const std::wstring_view pipes = L"pipe\\";
    const bool pipe = full.size() > deviceSpace.size() + pipes.size() &&
                      _wcsnicmp(full.c_str() + deviceSpace.size(), pipes.data(), pipes.size()) == 0;
    return pipe ? PipeNotFile : DeviceNotFile;
}

QString KindOf(DWORD fileType)
{
    if (fileType == FILE_TYPE_CHAR)
        return DeviceNotFile;
    if (fileType == FILE_TYPE_PIPE)
        return PipeNotFile;
    return QStringLiteral("it is not a plain file");
}

// Opens by the system's own call, so that others may go on reading, writing, renaming and
// deleting the file meanwhile, as on POSIX systems (QFile's own open would hold up the other
// program's replace of the file for as long as it is open); looks at what was opened, and only
// then gives a plain file on the disk to the QFile.
std::optional<QString> OpenPlainFile(QFile &file, const QString &path, DWORD access, QIODevice::OpenMode mode)
{
    if (const auto why = WhyNotAPlainFile(path))
        return why;
    const std::wstring native = NativePath(path);
    const bool writing = access & GENERIC_WRITE;
    HANDLE handle = INVALID_HANDLE_VALUE;
    const DWORD error = RetriedWhileHeld(
        [&] {
            handle = CreateFileW(native.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            return handle != INVALID_HANDLE_VALUE;
        },
        writing);
    if (error != ERROR_SUCCESS)
        return FailureReason(error, writing ? QStringLiteral("changed") : QStringLiteral("read"), writing);
    const DWORD fileType = GetFileType(handle);
    if (fileType != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return KindOf(fileType);
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), (writing ? 0 : _O_RDONLY) | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return QStringLiteral("the system gives no more files to this program");
    }
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        _close(fd);
        return FileReason(file);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> OpenPlainFileForReading(QFile &file, const QString &path)
{
    return OpenPlainFile(file, path, GENERIC_READ, QIODevice::ReadOnly);
}

std::optional<QString> OpenPlainFileForRewriting(QFile &file, const QString &path)
{
    return OpenPlainFile(file, path, GENERIC_READ | GENERIC_WRITE, QIODevice::ReadWrite | QIODevice::Unbuffered);
}

std::optional<QString> WhyNotAPlainFile(const QString &path)
{
    // Windows has no FIFO by a file's name; a folder or a device name is what can be in the way.
    const std::wstring native = NativePath(path);
    if (const auto why = WhyADeviceName(native))
        return why;
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return std::nullopt;
        return SystemReason(error);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return FolderInTheWay;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return DeviceNotFile;
    return std::nullopt;
}

bool FolderTakesNewFiles(const QString &folder)
{
    // Windows gives a folder's read-only mark no meaning for the files made in it (Explorer sets
    // it on folders it has customised), and that mark is all Qt reads of a folder; what the
    // access rules allow (C:\Program Files takes no new files from a user) or a read-only disk
    // shows only when a file is made there, as the save will. The trial file is hidden and goes
    // when it is closed.
    const QString stem = QDir(folder).filePath(QStringLiteral(".kestrow-trial-%1-").arg(GetCurrentProcessId()));
    for (ULONGLONG attempt = GetTickCount64(), last = attempt + 4; attempt < last; ++attempt) {
        const HANDLE trial =
            CreateFileW(NativePath(stem + QString::number(attempt)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (trial != INVALID_HANDLE_VALUE) {
            CloseHandle(trial);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

// Straight to the system rather than through the C runtime's write, whose errno loses the
// system's words: under Wine a full disk came back from it as "Invalid argument".
std::optional<QString> WriteAll(QFileDevice &file, QByteArrayView bytes)
{
    if (!file.flush())
        return FileReason(file);
    const HANDLE handle = HandleOf(file);
    if (handle == INVALID_HANDLE_VALUE)
        return QStringLiteral("the file has no handle to write by");
    constexpr qsizetype LargestWrite = 1 << 30; // WriteFile takes a DWORD
    for (qsizetype done = 0; done < bytes.size();) {
        DWORD written = 0;
        const auto size = static_cast<DWORD>(qMin(bytes.size() - done, LargestWrite));
        if (!WriteFile(handle, bytes.data() + done, size, &written, nullptr))
            return SystemReason();
        if (written == 0)
            return SystemReason(ERROR_DISK_FULL);
        done += written;
    }
    return std::nullopt;
}

std::optional<QString> SyncFileToDisk(QFileDevice &file)
{
    if (!file.flush())
        return FileReason(file);
    const HANDLE handle = HandleOf(file);
    if (handle == INVALID_HANDLE_VALUE)
        return QStringLiteral("the file has no handle to put it on the disk by");
    if (!FlushFileBuffers(handle))
        return SystemReason();
    return std::nullopt;
}

std::optional<QString> SyncFolderToDisk(const QString &)
{
    // Windows offers no flush of a folder: NTFS keeps every change of a folder in its journal,
    // which it replays after a power cut, and the replace asks for write-through.
    return std::nullopt;
}

std::optional<QString> ReplaceFile(const QString &from, const QString &to)
{
    // One rename over the old file: it fails as a whole, and the old file stays as it was. An
    // editor holding the old file, or a virus scanner looking at the new one, refuses it for a
    // moment.
    const std::wstring source = NativePath(from);
    const std::wstring target = NativePath(to);
    const DWORD error = RetriedWhileHeld(
        [&] {
            return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        },
        true);
    if (error == ERROR_SUCCESS)
        return std::nullopt;
    return FailureReason(error, QStringLiteral("replaced"), true) + QStringLiteral("; the file is as it was");
}

CopyAccess TakeOwnerAndModeOf(QFileDevice &, const QString &)
{
    // A new file takes the access rules its folder passes on, which are those of the file it
    // replaces unless someone gave that file rules of its own; its owner is whoever makes it, as
    // for every file Windows makes. There are no mode bits, and the read-only mark stays off: a
    // read-only file is refused before a save comes here, and a read-only copy could not be
    // removed should the replace fail.
    return {};
}

void GiveToFolderOwner(const QString &)
{
    // Nobody saves here with root's right to give files away: an administrator's file in a
    // user's folder stays the user's to change by the rules the folder passes on to it.
}

bool IsForeignLink(const QString &)
{
    // The danger this guards against (root writing through a link another user made) needs
    // root's blanket right to write every file; making a symbolic link on Windows takes an
    // administrator or the developer mode, and the rules of the file behind it still apply.
    return false;
}

std::optional<QString> ClaimRoom(QFileDevice &file, qint64 size)
{
    // The allocation size is the room claimed ahead of the length. Set below the length it would
    // cut the file short, so only room beyond the present content is asked for.
    const HANDLE handle = HandleOf(file);
    LARGE_INTEGER length{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &length) || size <= length.QuadPart)
        return std::nullopt;
    FILE_ALLOCATION_INFO room{};
    room.AllocationSize.QuadPart = size;
    if (SetFileInformationByHandle(handle, FileAllocationInfo, &room, sizeof room))
        return std::nullopt;
    // Only a disk that has not the room is a reason not to go on; a file system that claims no
    // room ahead says nothing.
    const DWORD error = GetLastError();
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        return SystemReason(error);
    return std::nullopt;
}

FileLock::FileLock(const QString &lockFile) : m_path(lockFile) {}

FileLock::~FileLock()
{
    if (m_handle == -1)
        return;
    const HANDLE handle = reinterpret_cast<HANDLE>(m_handle);
    // Closing lets go of the lock too, but only when the system gets round to it; the other
    // program's next try should find it free.
    if (m_locked) {
        OVERLAPPED whole{};
        UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &whole);
    }
    CloseHandle(handle);
}

FileLock::Result FileLock::TryLock()
{
    if (m_locked)
        return Result::Locked;
    if (m_handle == -1) {
        // Reading is all a lock needs, and all a lock file another user made may allow.
        const HANDLE handle = CreateFileW(NativePath(m_path).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            // A virus scanner looking at the lock file just made: the next try finds it free.
            if (GetLastError() == ERROR_SHARING_VIOLATION)
                return Result::HeldElsewhere;
            m_failure = SystemReason();
            return Result::Failed;
        }
        m_handle = reinterpret_cast<qintptr>(handle);
    }
    // The whole range, without waiting. The lock belongs to this handle: another handle, even
    // in this process, is refused, and the system lets go of it when the process ends.
    OVERLAPPED whole{};
    if (LockFileEx(reinterpret_cast<HANDLE>(m_handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &whole)) {
        m_locked = true;
        return Result::Locked;
    }
    if (GetLastError() == ERROR_LOCK_VIOLATION)
        return Result::HeldElsewhere;
    m_failure = SystemReason();
    return Result::Failed;
}

QString UserConfigurationFolder()
{
    const QString roaming = qEnvironmentVariable("APPDATA");
    return roaming.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) : roaming;
}
