#include "playertable.h"

#include "bytetext.h"

#include <algorithm>

namespace {

const QByteArrayView FieldSeparator(" : ");
const QByteArrayView UsersHeader("userid : uniqueid : name");
const QList<QByteArrayView> StatusHeader = {"#", "name", "userid", "uniqueid", "frag", "time", "ping", "loss", "adr"};
const QList<QByteArrayView> XashStatusHeader = {"#",     "score",     "ping", "dev",    "lastmsg",
                                                "qport", "useragent", "name", "address"};
const QList<QByteArrayView> OldXashStatusHeader = {"num", "score", "ping", "name", "lastmsg", "address", "port"};
// Source's table is told by its first columns: CS:S ends with "adr", Global Offensive has "rate"
// before it, and the copy a client prints has no "adr".
const QList<QByteArrayView> SourceStatusHeader = {"#",         "userid", "name", "uniqueid",
                                                  "connected", "ping",   "loss", "state"};
const QList<QByteArrayView> Cs2StatusHeader = {"id", "time", "ping", "loss", "state", "rate", "adr", "name"};
// The older table pads each name to this many characters.
constexpr qsizetype OldXashNameWidth = 24;

bool IsNumber(QByteArrayView text)
{
    if (text.startsWith('-'))
        text = text.sliced(1);
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// Unset for what is no number, and for a number too long to be one a server counts.
std::optional<int> NumberIn(QByteArrayView text)
{
    bool fits = false;
    const int number = IsNumber(text) ? text.toInt(&fits) : 0;
    return fits ? std::optional(number) : std::nullopt;
}

// "mm:ss" or "h:mm:ss", as the status tables print the time a client has been connected.
std::optional<int> SecondsIn(QByteArrayView time)
{
    int seconds = 0;
    int parts = 0;
    for (qsizetype start = 0; start <= time.size(); ++parts) {
        if (parts == 3)
            return std::nullopt;
        qsizetype end = time.indexOf(':', start);
        if (end < 0)
            end = time.size();
        const QByteArrayView part = time.sliced(start, end - start);
        if (part.isEmpty() || part.size() > 4 || !std::all_of(part.begin(), part.end(), IsDigit))
            return std::nullopt;
        seconds = seconds * 60 + part.toInt();
        start = end + 1;
    }
    return parts >= 2 ? std::optional(seconds) : std::nullopt;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

QList<QByteArrayView> Words(QByteArrayView text)
{
    QList<QByteArrayView> words;
    qsizetype at = 0;
    while (true) {
        while (at < text.size() && IsBlank(text[at]))
            ++at;
        if (at == text.size())
            return words;
        const qsizetype start = at;
        while (at < text.size() && !IsBlank(text[at]))
            ++at;
        words.append(text.sliced(start, at - start));
    }
}

// Empty past the last word, so that a short row leaves its missing fields unset.
QByteArrayView WordAt(const QList<QByteArrayView> &words, qsizetype index)
{
    return index < words.size() ? words.at(index) : QByteArrayView();
}

// The state a row names in the given column. A column missing or garbled moves the state out of
// its place: a row that says "active" in any column is taken as active.
QByteArray StateIn(const QList<QByteArrayView> &fields, qsizetype column)
{
    return fields.contains("active") ? QByteArray("active") : WordAt(fields, column).toByteArray();
}

// A line of `users`: optional spaces, the decimal user id, " : ", the unique id, " : ", and the
// name, which runs to the end of the line and may itself hold " : ".
std::optional<PlayerRow> UsersRow(QByteArrayView line)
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
    PlayerRow row;
    row.userId = NumberIn(line.sliced(idStart, at - idStart));
    row.uniqueId = rest.first(nameSeparator).toByteArray();
    row.name = TrimSpaces(rest.sliced(nameSeparator + FieldSeparator.size())).toByteArray();
    row.bot = row.uniqueId == "BOT";
    return row;
}

// A row of GoldSrc's `status`: "#", the slot, the name in double quotes, then the user id, the
// unique id, the frags, the time, ping, loss and the address, none for bots
// ("# 1  \"Alice\" 1 BOT   0 00:16    0    0"); the variant with tabs has no "#". The name may hold
// quotes itself; nothing after it does.
std::optional<PlayerRow> StatusRow(QByteArrayView line)
{
    QByteArrayView rest = line.trimmed();
    if (rest.startsWith('#'))
        rest = rest.sliced(1).trimmed();
    qsizetype at = 0;
    while (at < rest.size() && IsDigit(rest[at]))
        ++at;
    if (at == 0)
        return std::nullopt;
    PlayerRow row;
    row.slot = NumberIn(rest.first(at));
    rest = rest.sliced(at).trimmed();
    const qsizetype close = rest.lastIndexOf('"');
    if (!rest.startsWith('"') || close < 1)
        return std::nullopt;
    row.name = rest.sliced(1, close - 1).toByteArray();
    const QList<QByteArrayView> fields = Words(rest.sliced(close + 1));
    row.userId = NumberIn(WordAt(fields, 0));
    row.uniqueId = WordAt(fields, 1).toByteArray();
    row.bot = row.uniqueId == "BOT";
    // An HLTV proxy shows "hltv:3/32 delay:30" in place of its frags: the time is the first
    // field after them that reads as one.
    qsizetype time = 2;
    while (time < fields.size() && !SecondsIn(fields.at(time)))
        ++time;
    if (time == 3)
        row.score = NumberIn(fields.at(2));
    row.secondsConnected = SecondsIn(WordAt(fields, time));
    row.ping = NumberIn(WordAt(fields, time + 1));
    row.loss = NumberIn(WordAt(fields, time + 2));
    row.address = WordAt(fields, time + 3).toByteArray();
    return row;
}

// Xash3D shows a ping in the state column of a client in the game.
void ReadXashState(QByteArrayView column, PlayerRow &row)
{
    if (IsNumber(column))
        row.ping = NumberIn(column);
    else
        row.state = column.toByteArray();
    row.bot = row.state == "Bot";
}

// A row of Xash3D FWGS's `status`: slot, score, the state (a ping, Bot, Connect, Spawning, Zombie)
// and more, a tab, the name padded in front, a tab, the address without its port.
std::optional<PlayerRow> XashStatusRow(QByteArrayView line)
{
    const qsizetype nameStart = line.indexOf('\t') + 1;
    const qsizetype nameEnd = nameStart > 0 ? line.indexOf('\t', nameStart) : -1;
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArrayView> columns = Words(line.first(nameStart - 1));
    if (columns.size() < 3 || !IsNumber(columns.at(0)) || !IsNumber(columns.at(1)))
        return std::nullopt;
    PlayerRow row;
    row.slot = NumberIn(columns.at(0));
    row.score = NumberIn(columns.at(1));
    ReadXashState(columns.at(2), row);
    row.name = TrimSpaces(line.sliced(nameStart, nameEnd - nameStart)).toByteArray();
    row.address = line.sliced(line.lastIndexOf('\t') + 1).trimmed().toByteArray();
    return row;
}

// A row of older Xash3D's `status`: "%3i %5i ", the state (Connect, "Zombie ", "Bot   " or the
// ping as "%7i "), the name padded to 24 characters, then the time since the last message, the
// address padded and the port.
std::optional<PlayerRow> OldXashStatusRow(QByteArrayView line)
{
    // The slot and the score, right-aligned, each with one space after it.
    std::optional<int> slotAndScore[2];
    qsizetype at = 0;
    for (std::optional<int> &number : slotAndScore) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        const qsizetype start = at;
        if (at < line.size() && line[at] == '-')
            ++at;
        while (at < line.size() && IsDigit(line[at]))
            ++at;
        if (at == start || at >= line.size() || line[at] != ' ')
            return std::nullopt;
        number = NumberIn(line.sliced(start, at - start));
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
    QByteArrayView addressAndPort[2];
    for (int word = 1; word >= 0; --word) {
        const qsizetype space = rest.lastIndexOf(' ');
        addressAndPort[word] = rest.sliced(space + 1);
        rest = TrimSpaces(rest.first(qMax<qsizetype>(0, space)));
    }
    if (rest.isEmpty())
        return std::nullopt;
    const qsizetype timeStart = rest.lastIndexOf(' ') + 1;
    const qsizetype nameEnd = timeStart >= OldXashNameWidth ? timeStart : qMin(OldXashNameWidth, rest.size());
    PlayerRow row;
    row.slot = slotAndScore[0];
    row.score = slotAndScore[1];
    ReadXashState(state, row);
    row.name = TrimSpaces(rest.first(nameEnd)).toByteArray();
    row.address = addressAndPort[0].toByteArray() + ':' + addressAndPort[1].toByteArray();
    return row;
}

// A row of Source's `status`: "#", the user id (on Global Offensive a human's slot after it), the
// name in double quotes, then the unique id (BOT for bots), the time, ping and loss (none for bots),
// the state, the rate (none on CS:S) and the address (none for bots, nor in a client's copy)
// ("#  2 1 \"Alpha\" STEAM_1:0:1000 00:12 20 0 active 786432 127.0.0.1:27005",
// "#  3 \"Bot Name\" BOT active 64"). The name may hold quotes itself; nothing after it does.
std::optional<PlayerRow> SourceStatusRow(QByteArrayView line)
{
    const QByteArrayView text = line.trimmed();
    const qsizetype open = text.indexOf('"');
    const qsizetype close = text.lastIndexOf('"');
    if (!text.startsWith('#') || open < 0 || close <= open)
        return std::nullopt;
    const QList<QByteArrayView> ids = Words(text.sliced(1, open - 1));
    if (ids.isEmpty() || ids.size() > 2 || !std::all_of(ids.begin(), ids.end(), IsNumber))
        return std::nullopt;
    PlayerRow row;
    row.userId = NumberIn(ids.at(0));
    row.slot = NumberIn(WordAt(ids, 1));
    row.name = text.sliced(open + 1, close - open - 1).toByteArray();
    const QList<QByteArrayView> fields = Words(text.sliced(close + 1));
    row.uniqueId = WordAt(fields, 0).toByteArray();
    row.bot = row.uniqueId == "BOT";
    row.secondsConnected = SecondsIn(WordAt(fields, 1));
    if (row.secondsConnected) {
        row.ping = NumberIn(WordAt(fields, 2));
        row.loss = NumberIn(WordAt(fields, 3));
    }
    const qsizetype state = row.secondsConnected ? 4 : 1;
    row.state = StateIn(fields, state);
    if (fields.size() > state + 1 && !IsNumber(fields.last()))
        row.address = fields.last().toByteArray();
    return row;
}

// A row of CS2's `status`: the id, the time (BOT for bots, [NoChan] for a free slot), ping, loss,
// the state, the rate, the address (none for bots, "unknown" right after the rate on a free slot)
// and last the name in single quotes ("    2    00:48   29    0     active 786432 127.0.0.1:27005
// 'Name'"). The name may hold quotes itself; nothing before it does.
std::optional<PlayerRow> Cs2StatusRow(QByteArrayView line)
{
    const qsizetype open = line.indexOf('\'');
    const qsizetype close = line.lastIndexOf('\'');
    if (open < 0 || close <= open)
        return std::nullopt;
    const QList<QByteArrayView> fields = Words(line.first(open));
    if (fields.isEmpty() || !IsNumber(fields.first()))
        return std::nullopt;
    PlayerRow row;
    row.userId = NumberIn(fields.at(0));
    row.bot = WordAt(fields, 1) == "BOT";
    row.secondsConnected = SecondsIn(WordAt(fields, 1));
    row.ping = NumberIn(WordAt(fields, 2));
    row.loss = NumberIn(WordAt(fields, 3));
    row.state = StateIn(fields, 4);
    QByteArrayView address = WordAt(fields, 5);
    while (!address.isEmpty() && IsDigit(address.front()))
        address = address.sliced(1);
    row.address = (address.isEmpty() ? WordAt(fields, 6) : address).toByteArray();
    row.name = line.sliced(open + 1, close - open - 1).toByteArray();
    return row;
}

std::optional<ListFormat> HeaderFormat(QByteArrayView line)
{
    if (TrimSpaces(line) == UsersHeader)
        return ListFormat::Users;
    const QList<QByteArrayView> words = Words(line);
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

std::optional<PlayerRow> RowOfFormat(ListFormat format, QByteArrayView line)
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

} // namespace

PlayerTable ReadPlayerTable(QByteArrayView replyText)
{
    PlayerTable table;
    for (const QByteArrayView line : Lines(replyText)) {
        if (table.format == ListFormat::None) {
            table.format = HeaderFormat(line).value_or(ListFormat::None);
            if (table.format == ListFormat::None && line.contains("Unknown command"))
                table.unknownCommand = true;
            continue;
        }
        if (std::optional<PlayerRow> row = RowOfFormat(table.format, line))
            table.rows.append(std::move(*row));
    }
    if (replyText.trimmed().isEmpty())
        table.unknownCommand = true;
    if (table.format != ListFormat::None)
        table.unknownCommand = false;
    return table;
}

bool CountsAsPlayer(ListFormat format, const PlayerRow &row)
{
    switch (format) {
    case ListFormat::Users:
    case ListFormat::Status:
        return true;
    case ListFormat::XashStatus:
    case ListFormat::OldXashStatus:
        // No state: a ping stands in its place.
        return row.bot || row.state.isEmpty();
    case ListFormat::SourceStatus:
    case ListFormat::Cs2Status:
        return row.state == "active";
    case ListFormat::None:
        break;
    }
    return false;
}
