#include "playerlist.h"

#include "ansi.h"

#include <QByteArrayView>
#include <QList>

#include <algorithm>
#include <optional>

namespace {

constexpr int ShownPlayers = 10;
const QByteArray FieldSeparator(" : ");
const QByteArray UsersHeader("userid : uniqueid : name");
const QList<QByteArray> StatusHeader = {"#", "name", "userid", "uniqueid", "frag", "time", "ping", "loss", "adr"};
const QList<QByteArray> XashStatusHeader = {"#",     "score",     "ping", "dev",    "lastmsg",
                                            "qport", "useragent", "name", "address"};
const QList<QByteArray> OldXashStatusHeader = {"num", "score", "ping", "name", "lastmsg", "address", "port"};
// Source's table is told by its first columns: CS:S ends with "adr", Global Offensive has "rate"
// before it, and the copy a client prints has no "adr".
const QList<QByteArray> SourceStatusHeader = {"#", "userid", "name", "uniqueid", "connected", "ping", "loss", "state"};
const QList<QByteArray> Cs2StatusHeader = {"id", "time", "ping", "loss", "state", "rate", "adr", "name"};
// The older table pads each name to this many characters.
constexpr qsizetype OldXashNameWidth = 24;

struct Player {
    QByteArray name;
    bool inGame = true;
};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsNumber(QByteArrayView text)
{
    if (text.startsWith('-'))
        text = text.sliced(1);
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), IsDigit);
}

QByteArrayView TrimSpaces(QByteArrayView text)
{
    while (!text.isEmpty() && text.front() == ' ')
        text = text.sliced(1);
    while (!text.isEmpty() && text.back() == ' ')
        text.chop(1);
    return text;
}

QList<QByteArray> Words(QByteArrayView line)
{
    return line.toByteArray().simplified().split(' ');
}

// A line of `users`: optional spaces, the decimal user id, " : ", the unique id, " : ", and the
// name, which runs to the end of the line and may itself hold " : ".
std::optional<Player> UsersRow(QByteArrayView line)
{
    qsizetype at = 0;
    while (at < line.size() && line[at] == ' ')
        ++at;
    const qsizetype idStart = at;
    while (at < line.size() && IsDigit(line[at]))
        ++at;
    if (at == idStart || !line.sliced(at).startsWith(FieldSeparator))
        return std::nullopt;
    const QByteArrayView rest = line.sliced(at + FieldSeparator.size());
    const qsizetype nameSeparator = rest.indexOf(FieldSeparator);
    if (nameSeparator < 0)
        return std::nullopt;
    return Player{TrimSpaces(rest.sliced(nameSeparator + FieldSeparator.size())).toByteArray()};
}

// A row of GoldSrc's `status`: "#", the slot, the name in double quotes, then the user id, the
// unique id and the rest ("# 1  \"Alice\" 1 BOT   0 00:16    0    0"); the variant with tabs has
// no "#". The name may hold quotes itself; nothing after it does.
std::optional<Player> StatusRow(QByteArrayView line)
{
    QByteArrayView rest = line.trimmed();
    if (rest.startsWith('#'))
        rest = rest.sliced(1).trimmed();
    qsizetype at = 0;
    while (at < rest.size() && IsDigit(rest[at]))
        ++at;
    if (at == 0)
        return std::nullopt;
    rest = rest.sliced(at).trimmed();
    const qsizetype close = rest.lastIndexOf('"');
    if (!rest.startsWith('"') || close < 1)
        return std::nullopt;
    return Player{rest.sliced(1, close - 1).toByteArray()};
}

// Who is in the game by the state column of Xash3D's tables: a ping, or a bot.
bool InGame(QByteArrayView state)
{
    return IsNumber(state) || state == "Bot";
}

// A row of Xash3D FWGS's `status`: slot, score, the state (a ping, Bot, Connect, Spawning, Zombie)
// and more, a tab, the name padded in front, a tab, the address.
std::optional<Player> XashStatusRow(QByteArrayView line)
{
    const QList<QByteArray> parts = line.toByteArray().split('\t');
    if (parts.size() < 3)
        return std::nullopt;
    const QList<QByteArray> columns = Words(parts.at(0));
    if (columns.size() < 3 || !IsNumber(columns.at(0)) || !IsNumber(columns.at(1)))
        return std::nullopt;
    return Player{TrimSpaces(parts.at(1)).toByteArray(), InGame(columns.at(2))};
}

// A row of older Xash3D's `status`: "%3i %5i ", the state (Connect, "Zombie ", "Bot   " or the
// ping as "%7i "), the name padded to 24 characters, then the time since the last message, the
// address padded and the port.
std::optional<Player> OldXashStatusRow(QByteArrayView line)
{
    // The slot and the score, right-aligned, each with one space after it.
    qsizetype at = 0;
    for (int column = 0; column < 2; ++column) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        const qsizetype start = at;
        if (at < line.size() && line[at] == '-')
            ++at;
        while (at < line.size() && IsDigit(line[at]))
            ++at;
        if (at == start || at >= line.size() || line[at] != ' ')
            return std::nullopt;
        ++at;
    }
    QByteArrayView rest = line.sliced(at);
    QByteArrayView state;
    for (const QByteArrayView fixed :
         {QByteArrayView("Connect"), QByteArrayView("Zombie "), QByteArrayView("Bot   ")}) {
        if (rest.startsWith(fixed)) {
            state = TrimSpaces(fixed);
            rest = rest.sliced(fixed.size());
        }
    }
    if (state.isEmpty()) {
        state = TrimSpaces(rest.first(qMin<qsizetype>(7, rest.size())));
        if (!IsNumber(state))
            return std::nullopt;
        rest = rest.sliced(qMin<qsizetype>(8, rest.size()));
    }
    // The last three words are the time, the address and the port; a name of 24 characters or
    // more runs into the time, so such a name keeps its first 24.
    rest = TrimSpaces(rest);
    for (int word = 0; word < 2; ++word)
        rest = TrimSpaces(rest.first(qMax<qsizetype>(0, rest.lastIndexOf(' '))));
    if (rest.isEmpty())
        return std::nullopt;
    const qsizetype timeStart = rest.lastIndexOf(' ') + 1;
    const qsizetype nameEnd = timeStart >= OldXashNameWidth ? timeStart : qMin(OldXashNameWidth, rest.size());
    return Player{TrimSpaces(rest.first(nameEnd)).toByteArray(), InGame(state)};
}

// Who is in the game by the state column of Source's and CS2's tables: "active" only, not a client
// still challenging, connecting or spawning.
bool IsActive(QByteArrayView columns)
{
    return Words(columns).contains("active");
}

// A row of Source's `status`: "#", the user id (on Global Offensive a human's slot after it), the
// name in double quotes, then the unique id (BOT for bots), the time, ping and loss (none for bots),
// the state and more ("#  2 1 \"Alpha\" STEAM_1:0:1000 00:12 20 0 active 786432 127.0.0.1:27005",
// "#  3 \"Bot Name\" BOT active 64"). The name may hold quotes itself; nothing after it does.
std::optional<Player> SourceStatusRow(QByteArrayView line)
{
    const QByteArrayView row = line.trimmed();
    const qsizetype open = row.indexOf('"');
    const qsizetype close = row.lastIndexOf('"');
    if (!row.startsWith('#') || open < 0 || close <= open)
        return std::nullopt;
    const QList<QByteArray> ids = Words(row.sliced(1, open - 1));
    if (ids.size() > 2 || !std::all_of(ids.begin(), ids.end(), IsNumber))
        return std::nullopt;
    return Player{row.sliced(open + 1, close - open - 1).toByteArray(), IsActive(row.sliced(close + 1))};
}

// A row of CS2's `status`: the id, the time (BOT for bots, [NoChan] for a free slot), ping, loss,
// the state, the rate, the address (none for bots) and last the name in single quotes
// ("    2    00:48   29    0     active 786432 127.0.0.1:27005 'Name'"). The name may hold
// quotes itself; nothing before it does.
std::optional<Player> Cs2StatusRow(QByteArrayView line)
{
    const qsizetype open = line.indexOf('\'');
    const qsizetype close = line.lastIndexOf('\'');
    if (open < 0 || close <= open)
        return std::nullopt;
    const QList<QByteArray> before = Words(line.first(open));
    if (before.isEmpty() || !IsNumber(before.first()))
        return std::nullopt;
    return Player{line.sliced(open + 1, close - open - 1).toByteArray(), IsActive(line.first(open))};
}

std::optional<ListFormat> HeaderFormat(QByteArrayView line)
{
    if (TrimSpaces(line) == UsersHeader)
        return ListFormat::Users;
    const QList<QByteArray> words = Words(line);
    if (words == StatusHeader)
        return ListFormat::Status;
    if (words == XashStatusHeader)
        return ListFormat::XashStatus;
    if (words == OldXashStatusHeader)
        return ListFormat::OldXashStatus;
    if (words.first(qMin(words.size(), SourceStatusHeader.size())) == SourceStatusHeader)
        return ListFormat::SourceStatus;
    if (words == Cs2StatusHeader)
        return ListFormat::Cs2Status;
    return std::nullopt;
}

std::optional<Player> Row(ListFormat format, QByteArrayView line)
{
    switch (format) {
    case ListFormat::Users:
        return UsersRow(line);
    case ListFormat::Status:
        return StatusRow(line);
    case ListFormat::XashStatus:
        return XashStatusRow(line);
    case ListFormat::OldXashStatus:
        return OldXashStatusRow(line);
    case ListFormat::SourceStatus:
        return SourceStatusRow(line);
    case ListFormat::Cs2Status:
        return Cs2StatusRow(line);
    case ListFormat::None:
        break;
    }
    return std::nullopt;
}

// A name as the page shows it: read as the server sent it (UTF-8 or the code page), markup
// escaped, and back in the page's code page.
QByteArray PageName(const QByteArray &name)
{
    QString text = FromServerText(name);
    text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
    return ToAnsiWithReferences(text);
}

QList<QByteArrayView> Lines(const QByteArray &text)
{
    QList<QByteArrayView> lines;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QByteArrayView line = QByteArrayView(text).sliced(start, end - start);
        // A server's own CR LF leaves a CR before the line feed.
        while (line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
        start = end + 1;
    }
    return lines;
}

} // namespace

PlayerList ReadPlayerList(const QByteArray &replyText)
{
    PlayerList list;
    QList<QByteArray> names;
    for (const QByteArrayView line : Lines(replyText)) {
        if (list.format == ListFormat::None) {
            list.format = HeaderFormat(line).value_or(ListFormat::None);
            if (list.format == ListFormat::None && line.contains("Unknown command"))
                list.unknownCommand = true;
            continue;
        }
        const std::optional<Player> player = Row(list.format, line);
        if (!player || !player->inGame)
            continue;
        ++list.players;
        if (names.size() < ShownPlayers)
            names.append(PageName(player->name));
    }
    if (replyText.trimmed().isEmpty())
        list.unknownCommand = true;
    if (list.format != ListFormat::None)
        list.unknownCommand = false;
    names.resize(ShownPlayers);
    list.body = names.join("<br>");
    return list;
}

QByteArray ExtractPlayerList(const QByteArray &replyText)
{
    return ReadPlayerList(replyText).body;
}

QByteArray FirstLine(const QByteArray &replyText)
{
    for (const QByteArrayView line : Lines(replyText)) {
        if (!line.trimmed().isEmpty())
            return line.trimmed().first(qMin<qsizetype>(200, line.trimmed().size())).toByteArray();
    }
    return {};
}
