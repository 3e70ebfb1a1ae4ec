#include "specialfiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <windows.h>

namespace {

std::wstring NativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

bool IsReparsePoint(const QString &path)
{
    const DWORD attributes = GetFileAttributesW(NativePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

} // namespace

std::optional<QString> WhyNoFifosOrDevices()
{
    return QStringLiteral("Windows keeps FIFOs and devices out of its folders: pipes live under \\\\.\\pipe\\, "
                          "devices under \\\\.\\");
}

bool MakeFifo(const QString &)
{
    return false;
}

bool MakeSocket(const QString &)
{
    return false;
}

std::optional<QString> SetUserAttribute(const QString &, const QByteArray &, const QByteArray &)
{
    return QStringLiteral("Windows files carry no attributes of the user's own");
}

QByteArray UserAttribute(const QString &, const QByteArray &)
{
    return {};
}

bool MakeSymbolicLink(const QString &target, const QString &link)
{
    // QFile::link makes a shortcut (.lnk) here, which no file function follows.
    return CreateSymbolicLinkW(NativePath(link).c_str(), NativePath(target).c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
           IsReparsePoint(link);
}

std::optional<QString> WhyNoSymbolicLinks()
{
    // Windows makes them for administrators and in developer mode; Wine's call says it made one
    // and makes none. One try tells.
    static const std::optional<QString> whyNot = []() -> std::optional<QString> {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("link"));
        if (!CreateSymbolicLinkW(NativePath(link).c_str(), NativePath(dir.filePath(QStringLiteral("target"))).c_str(),
                                 SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
            return QStringLiteral("this user may not make symbolic links (error %1): that takes an administrator "
                                  "or developer mode")
                .arg(GetLastError());
        if (!IsReparsePoint(link))
            return QStringLiteral("the system says it made a symbolic link, but none is there (as under Wine, "
                                  "whose CreateSymbolicLinkW makes none)");
        return std::nullopt;
    }();
    return whyNot;
}

quint64 FileNumber(const QString &path)
{
    const HANDLE file = CreateFileW(NativePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return read ? (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow : 0;
}
