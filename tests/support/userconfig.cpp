#include "userconfig.h"

#include <QFile>

UserConfigFolder::UserConfigFolder() : m_previous(qgetenv("XDG_CONFIG_HOME"))
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
}

UserConfigFolder::~UserConfigFolder()
{
    qputenv("XDG_CONFIG_HOME", m_previous);
}

void UserConfigFolder::MakeUnusable()
{
    const QString plainFile = m_dir.filePath(QStringLiteral("plain-file"));
    QFile file(plainFile);
    if (file.open(QIODevice::WriteOnly))
        file.write("not a folder");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(plainFile));
}
