#include "specialfiles.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

std::optional<QString> WhyNoFifosOrDevices()
{
    return std::nullopt;
}

bool MakeFifo(const QString &path)
{
    return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool MakeSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (name.size() >= static_cast<qsizetype>(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

std::optional<QString> SetUserAttribute(const QString &path, const QByteArray &name, const QByteArray &value)
{
    if (::setxattr(QFile::encodeName(path).constData(), ("user." + name).constData(), value.constData(), value.size(),
                   0) == 0)
        return std::nullopt;
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray UserAttribute(const QString &path, const QByteArray &name)
{
    QByteArray value(4096, '\0');
    const ssize_t size =
        ::getxattr(QFile::encodeName(path).constData(), ("user." + name).constData(), value.data(), value.size());
    return size < 0 ? QByteArray() : value.first(size);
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
