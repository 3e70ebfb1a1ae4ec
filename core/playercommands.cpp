#include "playercommands.h"

#include <algorithm>

namespace {

// CS2 lists its free slots under this id.
constexpr int FreeSlotId = 65535;

bool IsControl(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    return value < 0x20 || value == 0x7F;
}

// A unique id the server can be told back: what the engines print (STEAM_0:1:2, VALVE_..., [U:1:2])
// and nothing that could end or split a command.
bool IsPlainUniqueId(const QByteArray &id)
{
    if (id.isEmpty())
        return false;
    for (const char c : id) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == ':' || c == '[' || c == ']';
        if (!plain)
            return false;
    }
    return true;
}

// The ids that name no account: a player on a LAN server, one not yet checked by Steam, a line
// that holds none.
bool NamesAnAccount(const QByteArray &id)
{
    static const QByteArray none[] = {
        "STEAM_ID_LAN", "STEAM_ID_PENDING", "VALVE_ID_LAN", "VALVE_ID_PENDING", "UNKNOWN", "BOT", "HLTV"};
    for (const QByteArray &word : none) {
        if (id.compare(word, Qt::CaseInsensitive) == 0)
            return false;
    }
    return IsPlainUniqueId(id);
}

PlayerCommands Refused(const QString &why)
{
    return {{}, why};
}

QByteArray Number(int value)
{
    return QByteArray::number(value);
}

// The user id a command names the row by, or none where the table gives none the server would take.
std::optional<int> UserIdOf(ServerKind kind, const PlayerRow &row)
{
    if (!row.userId || *row.userId < 0)
        return std::nullopt;
    if (kind == ServerKind::Cs2 && *row.userId == FreeSlotId)
        return std::nullopt;
    return row.userId;
}

QString NoUserId()
{
    return QStringLiteral(
        "The server's table gives this row no user id to name it by. Refresh the list and try again.");
}

// Xash3D FWGS kicks by user id or by name, and its table shows no user id: the name goes back in
// double quotes, which nothing inside it may close.
PlayerCommands KickByName(const PlayerRow &row)
{
    if (row.name.isEmpty())
        return Refused(QStringLiteral("This row has no name to kick it by."));
    if (row.name.contains('"'))
        return Refused(QStringLiteral("The name holds a double quote, and this server kicks by name in double quotes "
                                      "only: kick the player from the server's own console."));
    if (std::any_of(row.name.begin(), row.name.end(), IsControl))
        return Refused(QStringLiteral("The name holds a control character, which would cut the command short: kick "
                                      "the player from the server's own console."));
    return {{"kick \"" + row.name + '"'}, {}};
}

} // namespace

std::optional<ServerKind> ServerKindOf(ListFormat format)
{
    switch (format) {
    case ListFormat::Users:
    case ListFormat::Status:
        return ServerKind::GoldSrc;
    case ListFormat::XashStatus:
        return ServerKind::Xash;
    case ListFormat::OldXashStatus:
        return ServerKind::OldXash;
    case ListFormat::SourceStatus:
        return ServerKind::Source;
    case ListFormat::Cs2Status:
        return ServerKind::Cs2;
    case ListFormat::None:
        break;
    }
    return std::nullopt;
}

bool IsRelay(const PlayerRow &row)
{
    if (row.uniqueId.compare("HLTV", Qt::CaseInsensitive) == 0)
        return true;
    return row.bot && (row.name.startsWith("SourceTV") || row.name.startsWith("GOTV"));
}

BanBy BanTarget(ServerKind kind, const PlayerRow &row)
{
    if (row.bot || IsRelay(row))
        return BanBy::Nothing;
    switch (kind) {
    case ServerKind::GoldSrc:
    case ServerKind::Source:
        return NamesAnAccount(row.uniqueId) ? BanBy::UniqueId : BanBy::Address;
    case ServerKind::Cs2:
        // CS2's table shows no unique id, but its banid takes the user id for the account behind it.
        return UserIdOf(kind, row) ? BanBy::UniqueId : BanBy::Address;
    case ServerKind::Xash:
    case ServerKind::OldXash:
        break;
    }
    return BanBy::Address; // the table shows neither user id nor unique id
}

QByteArray BanAddress(const QByteArray &address)
{
    const qsizetype colon = address.indexOf(':');
    const QByteArray host = colon < 0 ? address : address.first(colon);
    if (colon >= 0) {
        const QByteArray port = address.sliced(colon + 1);
        bool isNumber = false;
        port.toUInt(&isNumber);
        if (!isNumber)
            return {};
    }
    const QList<QByteArray> parts = host.split('.');
    if (parts.size() != 4)
        return {};
    for (const QByteArray &part : parts) {
        if (part.isEmpty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return {};
        if (part.toInt() > 255)
            return {};
    }
    if (host == "0.0.0.0")
        return {};
    return host;
}

PlayerCommands KickCommands(ServerKind kind, const PlayerRow &row)
{
    switch (kind) {
    case ServerKind::GoldSrc:
        if (const auto id = UserIdOf(kind, row))
            return {{"kick # " + Number(*id)}, {}};
        return Refused(NoUserId());
    case ServerKind::Source:
    case ServerKind::Cs2:
        if (const auto id = UserIdOf(kind, row))
            return {{"kickid " + Number(*id)}, {}};
        return Refused(row.userId == FreeSlotId ? QStringLiteral("This row is a free slot: nobody is there to kick.")
                                                : NoUserId());
    case ServerKind::Xash:
        return KickByName(row);
    case ServerKind::OldXash:
        // Older Xash3D reads a number after kick as the slot its table shows.
        if (row.slot && *row.slot >= 0)
            return {{"kick " + Number(*row.slot)}, {}};
        return Refused(QStringLiteral("The server's table gives this row no slot to name it by."));
    }
    return Refused(NoUserId());
}

PlayerCommands BanCommands(ServerKind kind, const PlayerRow &row, int minutes)
{
    if (minutes < 0)
        return Refused(QStringLiteral("A ban lasts a number of minutes, 0 or more (0 bans for good)."));
    const QByteArray length = Number(minutes);
    switch (BanTarget(kind, row)) {
    case BanBy::Nothing:
        return Refused(QStringLiteral("Bots and relays (HLTV, SourceTV) are only kicked: they would come back under "
                                      "another name, and banning them bans no one."));
    case BanBy::UniqueId:
        if (kind == ServerKind::GoldSrc)
            return {{"banid " + length + ' ' + row.uniqueId + " kick", "writeid"}, {}};
        // Source's command line splits a word at ':', so its ids go by user id, which banid turns
        // into the account's.
        if (const auto id = UserIdOf(kind, row)) {
            if (kind == ServerKind::Source)
                return {{"banid " + length + ' ' + Number(*id) + " kick", "writeid"}, {}};
            return {{"banid " + length + ' ' + Number(*id), "writeid", "kickid " + Number(*id)}, {}};
        }
        return Refused(NoUserId());
    case BanBy::Address:
        break;
    }
    const QByteArray address = BanAddress(row.address);
    if (address.isEmpty())
        return Refused(row.address.isEmpty()
                           ? QStringLiteral("The server's table gives this player neither a unique id nor an address "
                                            "to ban by. Refresh the list (status shows addresses) and try again.")
                           : QStringLiteral("The player's address, %1, is no IPv4 address the server's ban list takes.")
                                 .arg(QString::fromLatin1(row.address)));
    QList<QByteArray> commands{"addip " + length + ' ' + address, "writeip"};
    // Xash3D FWGS drops the clients at a banned address itself; the others are kicked as well.
    if (kind != ServerKind::Xash) {
        const PlayerCommands kick = KickCommands(kind, row);
        commands += kick.commands;
    }
    return {commands, {}};
}

PlayerCommands SayCommands(ServerKind kind, const QByteArray &message)
{
    // The text goes in double quotes, which the engines take off again; a quote inside would end
    // them early, so it becomes a single one. A control character would end or cut the command.
    QByteArray text = message;
    for (char &c : text) {
        if (IsControl(c))
            c = ' ';
        else if (c == '"')
            c = '\'';
        // Inside quotes GoldSrc's, Xash3D's and Source's command buffers split at no ';'; how
        // CS2 reads them is not published, so there it becomes a comma.
        else if (c == ';' && kind == ServerKind::Cs2)
            c = ',';
    }
    text = text.trimmed();
    if (text.isEmpty())
        return Refused(QStringLiteral("The message is empty."));
    if (text.size() > LongestMessage)
        return Refused(QStringLiteral("The message is %1 bytes long; the server takes at most %2.")
                           .arg(text.size())
                           .arg(LongestMessage));
    return {{"say \"" + text + '"'}, {}};
}
