#include "userconfig.h"

#include <QFile>

UserConfigFolder::UserConfigFolder() : m_previous(qgetenv(KESTROW_USER_CONFIG_VARIABLE))
{
    qputenv(KESTROW_USER_CONFIG_VARIABLE, QFile::encodeName(m_dir.path()));
}

UserConfigFolder::~UserConfigFolder()
{
    qputenv(KESTROW_USER_CONFIG_VARIABLE, m_previous);
}

void UserConfigFolder::MakeUnusable()
{
    const QString plainFile = m_dir.filePath(QStringLiteral("plain-file"));
    QFile file(plainFile);
    if (file.open(QIODevice::WriteOnly))
        file.write("not a folder");
    qputenv(KESTROW_USER_CONFIG_VARIABLE, QFile::encodeName(plainFile));
}
