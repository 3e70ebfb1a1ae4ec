#include "savedservers.h"

#include "fileread.h"
#include "filesave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUuid>

#include <algorithm>

namespace {

const QString FileName = QStringLiteral("servers.ini");
const QByteArray Header = "; Kestrow's saved servers. No password is kept here: a remembered one is in the "
                          "system's keyring.\n";
const QByteArray RecordLine = "[Server]";
// A list of servers is a few kilobytes; this is no such list, and is not read into memory.
constexpr qint64 LargestFile = 1024 * 1024;

QByteArray Escaped(const QString &value)
{
    QByteArray out;
    for (const char c : value.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (byte < 0x20 || byte == 0x7F)
            out += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out;
}

// Nothing for an escape that is none of those Escaped writes.
std::optional<QByteArray> Unescaped(QByteArrayView value)
{
    QByteArray out;
    for (qsizetype at = 0; at < value.size(); ++at) {
        if (value[at] != '\\') {
            out += value[at];
            continue;
        }
        if (++at == value.size())
            return std::nullopt;
        switch (value[at]) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 'x': {
            if (at + 2 >= value.size())
                return std::nullopt;
            bool ok = false;
            const int byte = value.sliced(at + 1, 2).toByteArray().toInt(&ok, 16);
            if (!ok)
                return std::nullopt;
            out += static_cast<char>(byte);
            at += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

QByteArray ProtocolText(RconProtocol protocol)
{
    switch (protocol) {
    case RconProtocol::Udp:
        return "udp";
    case RconProtocol::Tcp:
        return "tcp";
    case RconProtocol::Unknown:
        break;
    }
    return {};
}

RconProtocol ProtocolOf(const QString &text)
{
    if (text == QLatin1String("udp"))
        return RconProtocol::Udp;
    if (text == QLatin1String("tcp"))
        return RconProtocol::Tcp;
    return RconProtocol::Unknown;
}

// Sets the field the key names; false for a key no server has.
bool SetField(SavedServer &server, const QByteArray &key, const QString &value)
{
    if (key == "Id")
        server.Id = value;
    else if (key == "Name")
        server.Name = value;
    else if (key == "Address")
        server.Address = value;
    else if (key == "Port")
        server.Port = value;
    else if (key == "Protocol")
        server.LastProtocol = ProtocolOf(value);
    else if (key == "RememberPassword")
        server.RememberPassword = value == QLatin1String("yes");
    else if (key == "LastUsed")
        server.LastUsedMs = value.toLongLong();
    else
        return false;
    return true;
}

QString LinesText(QList<int> lines)
{
    std::sort(lines.begin(), lines.end());
    QStringList numbers;
    for (const int line : lines)
        numbers.append(QString::number(line));
    return (lines.size() == 1 ? QStringLiteral("line ") : QStringLiteral("lines ")) +
           numbers.join(QStringLiteral(", "));
}

} // namespace

QString SavedServersPath(const SettingsLocation &settings)
{
    if (settings.File.isEmpty())
        return {};
    return QFileInfo(settings.File).dir().filePath(FileName);
}

QByteArray SavedServersText(const QList<SavedServer> &servers)
{
    QByteArray text = Header;
    for (const SavedServer &server : servers) {
        text += '\n' + RecordLine + '\n';
        const auto add = [&text](const char *key, const QByteArray &value) { text += key + ('=' + value) + '\n'; };
        add("Id", Escaped(server.Id));
        add("Name", Escaped(server.Name));
        add("Address", Escaped(server.Address));
        add("Port", Escaped(server.Port));
        if (server.LastProtocol != RconProtocol::Unknown)
            add("Protocol", ProtocolText(server.LastProtocol));
        add("RememberPassword", server.RememberPassword ? "yes" : "no");
        if (server.LastUsedMs > 0)
            add("LastUsed", QByteArray::number(server.LastUsedMs));
    }
    return text;
}

SavedServerList ParseSavedServers(const QByteArray &text)
{
    SavedServerList list;
    QList<int> damagedLines;
    std::optional<SavedServer> current;
    int currentLine = 0;
    const auto finish = [&] {
        if (!current)
            return;
        // A server without an Id, or with one taken already, could not be told apart from others.
        if (current->Id.isEmpty() || FindSavedServer(list.Servers, current->Id))
            damagedLines.append(currentLine);
        else
            list.Servers.append(*current);
        current.reset();
    };
    const QList<QByteArray> lines = text.split('\n');
    for (int index = 0; index < lines.size(); ++index) {
        QByteArray line = lines[index];
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';'))
            continue;
        if (trimmed == RecordLine) {
            finish();
            current = SavedServer{};
            currentLine = index + 1;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        std::optional<QByteArray> value;
        if (equals > 0 && current)
            value = Unescaped(QByteArrayView(line).sliced(equals + 1));
        QStringDecoder utf8(QStringConverter::Utf8);
        const QString decoded = value ? utf8.decode(*value) : QString();
        if (!value || utf8.hasError() || !SetField(*current, line.first(equals).trimmed(), decoded))
            damagedLines.append(index + 1);
    }
    finish();
    if (!damagedLines.isEmpty()) {
        list.Damaged = true;
        list.Failure = QStringLiteral("%1 of it could not be read as saved servers").arg(LinesText(damagedLines));
    }
    return list;
}

SavedServerList ReadSavedServers(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    QFile file;
    if (const auto failure = OpenPlainFileForReading(file, path))
        return {{}, *failure, false};
    if (file.size() > LargestFile)
        return {{}, QStringLiteral("it is larger than 1 MB, too large to be a list of servers"), false};
    const QByteArray bytes = file.read(LargestFile + 1);
    if (file.error() != QFileDevice::NoError)
        return {{}, file.errorString(), false};
    return ParseSavedServers(bytes);
}

std::optional<QString> ChangeSavedServers(const QString &path, const std::function<void(QList<SavedServer> &)> &change)
{
    if (path.isEmpty())
        return QStringLiteral("the system names no folder for your own settings");
    if (const auto failure = MakeFolder(QFileInfo(path).absolutePath()))
        return failure;
    return WhileLocked(path, [&]() -> std::optional<QString> {
        SavedServerList list = ReadSavedServers(path);
        if (!list.Failure.isEmpty() && !list.Damaged)
            return list.Failure; // a file that cannot be read is never replaced by what could be
        if (list.Damaged) {
            QFile damaged(path);
            if (!damaged.open(QIODevice::ReadOnly))
                return damaged.errorString();
            if (const auto failure = SaveWholeFile(path + QStringLiteral(".damaged"), damaged.readAll()))
                return QStringLiteral("the damaged file could not be kept as %1.damaged: %2")
                    .arg(QDir::toNativeSeparators(path), *failure);
        }
        change(list.Servers);
        return SaveWholeFile(path, SavedServersText(list.Servers));
    });
}

QString NewServerId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

const SavedServer *FindSavedServer(const QList<SavedServer> &servers, const QString &id)
{
    const auto found =
        std::find_if(servers.cbegin(), servers.cend(), [&id](const SavedServer &s) { return s.Id == id; });
    return found == servers.cend() ? nullptr : &*found;
}

const SavedServer *FindSavedServer(const QList<SavedServer> &servers, const QString &address, const QString &port)
{
    const auto found = std::find_if(servers.cbegin(), servers.cend(), [&](const SavedServer &s) {
        return s.Address.trimmed().compare(address.trimmed(), Qt::CaseInsensitive) == 0 &&
               s.Port.trimmed() == port.trimmed();
    });
    return found == servers.cend() ? nullptr : &*found;
}

QList<SavedServer> RecentServers(const QList<SavedServer> &servers, int count)
{
    QList<SavedServer> used;
    std::copy_if(servers.cbegin(), servers.cend(), std::back_inserter(used),
                 [](const SavedServer &s) { return s.LastUsedMs > 0; });
    std::stable_sort(used.begin(), used.end(),
                     [](const SavedServer &a, const SavedServer &b) { return a.LastUsedMs > b.LastUsedMs; });
    return used.first(std::min<qsizetype>(count, used.size()));
}

std::optional<AddressAndPort> SplitAddressAndPort(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*([^\\s:]+):(\\d{1,5})\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int port = match.captured(2).toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return AddressAndPort{match.captured(1), QString::number(port)};
}
