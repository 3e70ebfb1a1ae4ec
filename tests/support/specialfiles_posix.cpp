#include "specialfiles.h"

#include <QFile>

#include <sys/stat.h>

std::optional<QString> WhyNoFifosOrDevices()
{
    return std::nullopt;
}

bool MakeFifo(const QString &path)
{
    return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

std::optional<QString> WhyNoSymbolicLinks()
{
    return std::nullopt;
}

bool MakeSymbolicLink(const QString &target, const QString &link)
{
    return QFile::link(target, link);
}

quint64 FileNumber(const QString &path)
{
    struct stat info {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}
