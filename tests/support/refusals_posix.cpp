#include "refusals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;
const QFile::Permissions OpenFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
const QFile::Permissions ClosedFolder = OpenFolder & ~QFile::Permissions(QFile::WriteOwner);

// Runs a command to its end; its output when it failed, else the empty text.
QString RunCommand(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return program + QStringLiteral(" did not run: ") + process.errorString();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll()).trimmed();
    return {};
}

} // namespace

bool RunningAsRoot()
{
    return geteuid() == 0;
}

bool GiveToNobody(const QString &path)
{
    return lchown(QFile::encodeName(path).constData(), Nobody, NoGroup) == 0;
}

bool GiveToGroup(const QString &path, uint group)
{
    return chown(QFile::encodeName(path).constData(), static_cast<uid_t>(-1), static_cast<gid_t>(group)) == 0;
}

TightUmask::TightUmask() : m_before(::umask(077)) {}

TightUmask::~TightUmask()
{
    ::umask(static_cast<mode_t>(m_before));
}

FolderTakingNoNewFiles::FolderTakingNoNewFiles(const QString &folder, const QStringList &writableFiles)
    : m_folder(folder)
{
    if (!RunningAsRoot()) {
        QFile::setPermissions(folder, ClosedFolder);
        return;
    }
    // nobody must reach the folder (temporary folders are their owner's alone) but not write it.
    QFile::setPermissions(QFileInfo(folder).absolutePath(), OpenFolder);
    QFile::setPermissions(folder, OpenFolder);
    for (const QString &file : writableFiles) {
        if (chown(QFile::encodeName(file).constData(), Nobody, NoGroup) != 0)
            qWarning("cannot give %s to nobody", qPrintable(file));
    }
}

FolderTakingNoNewFiles::~FolderTakingNoNewFiles()
{
    QFile::setPermissions(m_folder, OpenFolder);
}

int FolderTakingNoNewFiles::Run(const QString &program, const QStringList &arguments) const
{
    QProcess process;
    Start(process, program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

void FolderTakingNoNewFiles::Start(QProcess &process, const QString &program, const QStringList &arguments) const
{
    if (RunningAsRoot())
        StartAsNobody(process, program, arguments);
    else
        process.start(program, arguments);
}

void StartAsNobody(QProcess &process, const QString &program, const QStringList &arguments)
{
    process.start(QStringLiteral("setpriv"),
                  QStringList{QStringLiteral("--reuid=%1").arg(Nobody), QStringLiteral("--regid=%1").arg(NoGroup),
                              QStringLiteral("--clear-groups"), program} +
                      arguments);
}

ReadOnlyFolder::ReadOnlyFolder(const QString &folder) : m_folder(folder)
{
    if (!RunningAsRoot()) {
        if (!QFile::setPermissions(folder, ClosedFolder))
            m_whyNot = QStringLiteral("cannot take the write permission from ") + folder;
        return;
    }
    m_whyNot = RunCommand(QStringLiteral("mount"), {QStringLiteral("--bind"), folder, folder});
    if (!m_whyNot.isEmpty())
        return;
    m_mounted = true;
    m_whyNot = RunCommand(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), folder});
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (m_mounted)
        RunCommand(QStringLiteral("umount"), {m_folder});
    else if (!RunningAsRoot())
        QFile::setPermissions(m_folder, OpenFolder);
}

QString DiskFullReason()
{
    return QString::fromLocal8Bit(std::strerror(ENOSPC));
}

SmallDisk::SmallDisk(int kilobytes)
{
    if (!RunningAsRoot()) {
        m_whyNot = QStringLiteral("mounting a file system needs root");
        return;
    }
    m_folder = QDir::temp().filePath(QStringLiteral("kestrow-disk-%1-%2").arg(getpid()).arg(quintptr(this), 0, 16));
    if (!QDir().mkpath(m_folder)) {
        m_whyNot = QStringLiteral("cannot make ") + m_folder;
        return;
    }
    m_whyNot = RunCommand(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=%1k,mode=0755").arg(kilobytes), QStringLiteral("tmpfs"), m_folder});
    m_mounted = m_whyNot.isEmpty();
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        RunCommand(QStringLiteral("umount"), {m_folder});
    if (!m_folder.isEmpty())
        QDir().rmdir(m_folder);
}
