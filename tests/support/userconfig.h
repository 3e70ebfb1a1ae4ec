#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A configuration folder of the test's own ($XDG_CONFIG_HOME, %APPDATA% on Windows) while this
// lives, so the programs' per-user files land in it and never in the real home folder.
class UserConfigFolder
{
public:
    UserConfigFolder();
    ~UserConfigFolder();
    UserConfigFolder(const UserConfigFolder &) = delete;
    UserConfigFolder &operator=(const UserConfigFolder &) = delete;

    // Where the programs keep their per-user files: kestrow inside it.
    QString Kestrow() const { return m_dir.filePath(QStringLiteral("kestrow")); }
    // Points the configuration folder below a plain file, so no folder can be made there.
    void MakeUnusable();

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};
