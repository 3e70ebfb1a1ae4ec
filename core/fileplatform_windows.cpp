#include "fileplatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <io.h>
#include <windows.h>

namespace {

QString SystemReason(DWORD error = GetLastError())
{
    wchar_t *text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const QString reason = text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("error %1").arg(error);
    LocalFree(text);
    return reason;
}

std::wstring NativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

std::optional<QString> OpenPlainFile(QFile &file, const QString &path, QIODevice::OpenMode mode)
{
    // Windows opens no FIFO by a file's name; a folder or a device name is what can be in the way.
    if (const auto why = WhyNotAPlainFile(path))
        return why;
    file.setFileName(path);
    if (!file.open(mode))
        return file.errorString();
    return std::nullopt;
}

} // namespace

std::optional<QString> OpenPlainFileForReading(QFile &file, const QString &path)
{
    return OpenPlainFile(file, path, QIODevice::ReadOnly);
}

std::optional<QString> OpenPlainFileForRewriting(QFile &file, const QString &path)
{
    return OpenPlainFile(file, path, QIODevice::ReadWrite | QIODevice::Unbuffered);
}

std::optional<QString> WhyNotAPlainFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    if (info.isDir())
        return QStringLiteral("a folder of that name is in the way");
    if (!info.isFile())
        return QStringLiteral("it is not a plain file");
    return std::nullopt;
}

std::optional<QString> SyncFileToDisk(QFileDevice &file)
{
    if (!file.flush())
        return file.errorString();
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()))))
        return SystemReason();
    return std::nullopt;
}

std::optional<QString> SyncFolderToDisk(const QString &)
{
    return std::nullopt; // MoveFileEx's write-through puts the new name on the disk
}

std::optional<QString> ReplaceFile(const QString &from, const QString &to)
{
    if (!MoveFileExW(NativePath(from).c_str(), NativePath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return SystemReason();
    return std::nullopt;
}

bool TakeOwnerAndModeOf(QFileDevice &, const QString &)
{
    // Files under a folder inherit its access rules; a read-only file is refused before a save
    // comes here, and a copy marked read-only could not be removed should the replace fail.
    return true;
}

void GiveToFolderOwner(const QString &) {}

bool IsForeignLink(const QString &)
{
    return false;
}

std::optional<QString> ClaimRoom(QFileDevice &, qint64)
{
    return std::nullopt;
}

FileLock::FileLock(const QString &lockFile) : m_path(lockFile) {}

FileLock::~FileLock()
{
    if (m_handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

FileLock::Result FileLock::TryLock()
{
    if (m_locked)
        return Result::Locked;
    if (m_handle == -1) {
        const HANDLE handle = CreateFileW(NativePath(m_path).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            m_failure = SystemReason();
            return Result::Failed;
        }
        m_handle = reinterpret_cast<qintptr>(handle);
    }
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
