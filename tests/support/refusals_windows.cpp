#include "refusals.h"

#include <QProcess>

namespace {

// The POSIX arrangements have no counterpart here: a Windows folder refuses files through its
// access control list, which Wine does not enforce (it checks the Unix permissions alone, and
// those bind no root); there is no user nobody to run a writer as, and no file system to mount.
const QString NoAccessLists = QStringLiteral("Windows refuses writes by a folder's access control list, which Wine "
                                             "does not enforce");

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

ReadOnlyFolder::ReadOnlyFolder(const QString &folder) : m_folder(folder), m_whyNot(NoAccessLists) {}

ReadOnlyFolder::~ReadOnlyFolder() = default;

SmallDisk::SmallDisk(int)
    : m_whyNot(QStringLiteral("a small disk of its own needs a file system mounted for it, which a Windows test "
                              "cannot do"))
{
}

SmallDisk::~SmallDisk() = default;

bool SmallDisk::FillLeaving(int)
{
    return false;
}
