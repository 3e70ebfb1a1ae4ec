#pragma once

#include <QString>
#include <QStringList>

class QProcess;

// Ways to have the system refuse a write, for root too: file permissions do not bind root, so
// for it the tests change user or mount instead. One implementation for each system
// (refusals_posix.cpp, refusals_windows.cpp); what a system cannot arrange says why, and the
// test skips with that reason.

bool RunningAsRoot();

// Starts the program as the unprivileged user nobody (root only).
void StartAsNobody(QProcess &process, const QString &program, const QStringList &arguments);

// Gives the file (a link itself, not what it leads to) to the unprivileged user nobody (root only).
bool GiveToNobody(const QString &path);

// Gives the file to the group, its owner kept (root only).
bool GiveToGroup(const QString &path, uint group);

// Root's own tight umask (077) while this lives, as a root shell often has it.
class TightUmask
{
public:
    TightUmask();
    ~TightUmask();
    TightUmask(const TightUmask &) = delete;
    TightUmask &operator=(const TightUmask &) = delete;

private:
    unsigned m_before = 0;
};

// A folder that takes no new files while this lives, though the files named may still be
// written: the arrangement of a web folder owned by the web server, holding a page owned by its
// admin. For a normal user the folder loses its write permission; for root, the folder stays
// root's, the files become the unprivileged user nobody's, and Run() runs the writer as nobody.
// Where that cannot be had, Active() is false and WhyNot() says why.
class FolderTakingNoNewFiles
{
public:
    FolderTakingNoNewFiles(const QString &folder, const QStringList &writableFiles);
    ~FolderTakingNoNewFiles();
    FolderTakingNoNewFiles(const FolderTakingNoNewFiles &) = delete;
    FolderTakingNoNewFiles &operator=(const FolderTakingNoNewFiles &) = delete;

    bool Active() const { return m_whyNot.isEmpty(); }
    QString WhyNot() const { return m_whyNot; }

    // Runs the program as the user the folder refuses; its exit code, or -1 when it did not run.
    int Run(const QString &program, const QStringList &arguments) const;
    // Starts it so, and returns at once.
    void Start(QProcess &process, const QString &program, const QStringList &arguments) const;

private:
    QString m_folder;
    QString m_whyNot;
};

// A folder on a read-only file system while this lives (a read-only bind mount of it, for root),
// or a folder without write permission (for a normal user). When neither can be had, Active()
// is false and WhyNot() says why.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    bool Active() const { return m_whyNot.isEmpty(); }
    QString WhyNot() const { return m_whyNot; }

private:
    QString m_folder;
    QString m_whyNot;
    bool m_mounted = false;
};

// A small file system of its own (a tmpfs of the given size) in a fresh temporary folder,
// unmounted when this goes. Mounting needs root: elsewhere Path() is empty and WhyNot() says why.
// The system's words for a full disk, as the file functions pass them on.
QString DiskFullReason();

class SmallDisk
{
public:
    explicit SmallDisk(int kilobytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    QString Path() const { return m_mounted ? m_folder : QString(); }
    QString WhyNot() const { return m_whyNot; }
    // Fills the disk with one file until nothing more fits, then gives back as many 4 KB pages.
    bool FillLeaving(int freePages);

private:
    QString m_folder;
    QString m_whyNot;
    bool m_mounted = false;
};
