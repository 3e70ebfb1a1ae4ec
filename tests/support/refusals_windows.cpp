#include "refusals.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <functional>

#include <windows.h>

namespace {

// The POSIX arrangements by permissions have no counterpart here: a Windows folder refuses files
// through its access control list, which Wine does not enforce (it checks the Unix permissions
// alone, and those bind no root), and there is no user nobody to run a writer as.
const QString NoAccessLists = QStringLiteral("Windows refuses writes by a folder's access control list, which Wine "
                                             "does not enforce");

// Under Wine a Windows program can start the programs of the Unix system it runs on (start
// /unix): run as root there, it mounts file systems on the Unix paths behind its drives as the
// POSIX tests do, and the Windows code then meets a real full or read-only file system.
using UnixFileName = char *(CDECL *)(LPCWSTR);

UnixFileName WineUnixFileName()
{
    return reinterpret_cast<UnixFileName>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

QString UnixPathOf(const QString &path)
{
    const UnixFileName convert = WineUnixFileName();
    if (!convert)
        return {};
    char *unix = convert(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()));
    const QString converted = unix ? QString::fromLocal8Bit(unix) : QString();
    HeapFree(GetProcessHeap(), 0, unix);
    return converted;
}

// Starts a Unix shell command. Wine's start neither waits for a Unix program nor gives back its
// exit status, so the caller waits for the outcome itself (Settled).
void StartUnix(const QString &command)
{
    QProcess::execute(QStringLiteral("start"),
                      {QStringLiteral("/unix"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), command});
}

// Whether the condition comes true within 10 seconds.
bool Settled(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A Unix path as the shell reads it, in single quotes.
QString Quoted(const QString &path)
{
    return QLatin1Char('\'') + QString(path).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// The size of the file system the folder is on, as the Windows code sees it; -1 when unknown.
qint64 FileSystemBytes(const QString &folder)
{
    ULARGE_INTEGER total{};
    if (!GetDiskFreeSpaceExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(folder).utf16()), nullptr, &total,
                             nullptr))
        return -1;
    return static_cast<qint64>(total.QuadPart);
}

bool TakesAFile(const QString &folder)
{
    QFile probe(QDir(folder).filePath(QStringLiteral(".kestrow-probe")));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}

const QString NeedsWineAsRoot = QStringLiteral(
    "mounting a file system needs Wine on a Unix system, run by root there (Wine's start /unix mounts it)");

} // namespace

bool RunningAsRoot()
{
    return false;
}

void StartAsNobody(QProcess &, const QString &program, const QStringList &)
{
    qWarning("%s not started: Windows has no user nobody", qPrintable(program));
}

bool GiveToNobody(const QString &)
{
    return false;
}

bool GiveToGroup(const QString &, uint)
{
    return false;
}

TightUmask::TightUmask() = default;

TightUmask::~TightUmask() = default;

FolderTakingNoNewFiles::FolderTakingNoNewFiles(const QString &folder, const QStringList &)
    : m_folder(folder), m_whyNot(NoAccessLists)
{
}

FolderTakingNoNewFiles::~FolderTakingNoNewFiles() = default;

int FolderTakingNoNewFiles::Run(const QString &, const QStringList &) const
{
    return -1;
}

void FolderTakingNoNewFiles::Start(QProcess &, const QString &program, const QStringList &) const
{
    qWarning("%s not started: %s", qPrintable(program), qPrintable(m_whyNot));
}

// A read-only bind mount of the folder, as for root on Linux.
ReadOnlyFolder::ReadOnlyFolder(const QString &folder) : m_folder(folder)
{
    const QString unixFolder = UnixPathOf(folder);
    if (unixFolder.isEmpty()) {
        m_whyNot = NoAccessLists;
        return;
    }
    // A bind mount that cannot be made read-only goes again at once.
    StartUnix(
        QStringLiteral("mount --bind %1 %1 && { mount -o remount,bind,ro %1 || umount %1; }").arg(Quoted(unixFolder)));
    m_mounted = Settled([&] { return !TakesAFile(folder); });
    if (!m_mounted)
        m_whyNot = NoAccessLists + QStringLiteral(", and ") + NeedsWineAsRoot;
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (!m_mounted)
        return;
    StartUnix(QStringLiteral("umount %1 || umount -l %1").arg(Quoted(UnixPathOf(m_folder))));
    if (!Settled([this] { return TakesAFile(m_folder); }))
        qWarning("%s is still mounted read-only", qPrintable(m_folder));
}

QString DiskFullReason()
{
    wchar_t *text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   ERROR_DISK_FULL, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString reason = text ? QString::fromWCharArray(text).trimmed() : QString();
    LocalFree(text);
    if (reason.endsWith(QLatin1Char('.')))
        reason.chop(1); // as the programs set it inside a sentence of their own
    return reason;
}

SmallDisk::SmallDisk(int kilobytes)
{
    m_folder = QDir::temp().filePath(
        QStringLiteral("kestrow-disk-%1-%2").arg(GetCurrentProcessId()).arg(quintptr(this), 0, 16));
    const QString unixFolder = QDir().mkpath(m_folder) ? UnixPathOf(m_folder) : QString();
    if (unixFolder.isEmpty()) {
        m_whyNot = NeedsWineAsRoot;
        return;
    }
    const qint64 bytes = qint64(kilobytes) * 1024;
    const auto small = [this, bytes] {
        const qint64 size = FileSystemBytes(m_folder);
        return size > 0 && size <= bytes;
    };
    StartUnix(QStringLiteral("mount -t tmpfs -o size=%1k,mode=0755 tmpfs %2").arg(kilobytes).arg(Quoted(unixFolder)));
    m_mounted = Settled(small);
    if (!m_mounted)
        m_whyNot = NeedsWineAsRoot;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted) {
        const qint64 bytes = FileSystemBytes(m_folder);
        StartUnix(QStringLiteral("umount %1 || umount -l %1").arg(Quoted(UnixPathOf(m_folder))));
        if (!Settled([this, bytes] { return FileSystemBytes(m_folder) != bytes; }))
            qWarning("%s is still mounted", qPrintable(m_folder));
    }
    if (!m_folder.isEmpty())
        QDir().rmdir(m_folder);
}
