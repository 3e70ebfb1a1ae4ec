/*
 * Supplies what engine descriptions are built from: made-up clients, lookups among them, and
 * handlers for ban and chat commands. A client is a number counted through the players, then the
 * connecting clients, then the bots. Those who leave are noted in roster.gone and skipped by the
 * lookups, so the other numbers never shift. Bans are kept as command lines, of which the write
 * commands copy the permanent ones.
 */
#include "practiceengine.h"

namespace {

const char *const PlayerNames[] = {"Alpha",  "Bravo",   "Charlie", "Delta",  "Echo",   "Foxtrot", "Golf",
                                   "Hotel",  "India",   "Juliett", "Kilo",   "Lima",   "Mike",    "November",
                                   "Oscar",  "Papa",    "Quebec",  "Romeo",  "Sierra", "Tango",   "Uniform",
                                   "Victor", "Whiskey", "Xray",    "Yankee", "Zulu"};
constexpr int NamedPlayers = sizeof(PlayerNames) / sizeof(PlayerNames[0]);

// Bot names that try a reader: a colon and markup in one, cut at the engines' 31 characters; the
// later ones long, so that few rows fill a datagram.
const char *const BotNames[] = {"Alice", "Bob", "Carol", "Dave:the<b>Destroyer_of_all_wor"};
constexpr int NamedBots = sizeof(BotNames) / sizeof(BotNames[0]);

} // namespace

// Splits at blanks; a quoted word keeps its blanks and loses its quotes, so 5 "a b" c gives 5, a b
// and c. Quotes inside a word are ordinary characters.
QList<QByteArray> CommandWords(const QByteArray &line)
{
    // Without the cast, bytes above 127 would be negative where char is signed, and UTF-8 letters
    // would count as blanks.
    const auto blank = [&line](qsizetype i) { return static_cast<uchar>(line.at(i)) <= ' '; };
    QList<QByteArray> words;
    qsizetype i = 0;
    for (;;) {
        while (i < line.size() && blank(i))
            ++i;
        if (i == line.size())
            return words;
        qsizetype end = i;
        if (line.at(i) == '"') {
            end = line.indexOf('"', i + 1);
            if (end < 0)
                end = line.size();
            words.append(line.mid(i + 1, end - i - 1));
            // An unclosed quote leaves end at the line's size; one more would step past it, and
            // the test for the end would miss.
            i = qMin(line.size(), end + 1);
        } else {
            while (end < line.size() && !blank(end))
                ++end;
            words.append(line.mid(i, end - i));
            i = end;
        }
    }
}

QByteArray FakePlayerName(int i)
{
    return i < NamedPlayers ? QByteArray(PlayerNames[i]) : "Cadet_" + QByteArray::number(i).rightJustified(2, '0');
}

QByteArray FakeBotName(int i)
{
    return i < NamedBots ? QByteArray(BotNames[i])
                         : "Bot_Number_" + QByteArray::number(i).rightJustified(2, '0') + "_with_a_long_name";
}

// For i = 3 and the universe "STEAM_0:" this gives STEAM_0:1:1231.
QByteArray FakeUniqueId(int i, const char *universe)
{
    return universe + QByteArray::number(i % 2) + ':' + QByteArray::number(1000 + 77 * i);
}

QByteArray PaddedNumber(int value, qsizetype width)
{
    return QByteArray::number(value).rightJustified(width, ' ');
}

// Each word is followed by a blank, the last one too, and runs of blanks shrink to one.
QByteArray EchoedWords(const PracticeRoster &, const QByteArray &arguments)
{
    QByteArray text;
    for (const QByteArray &word : CommandWords(arguments))
        text += word + ' ';
    return text + '\n';
}

QByteArray CvarIsText(const QByteArray &name, const QByteArray &value)
{
    return '"' + name + "\" is \"" + value + '"';
}

EngineDescription UdpEngineFor(const PracticeServerOptions &options)
{
    switch (options.style) {
    case ServerStyle::Xash:
        return XashEngine();
    case ServerStyle::Rehlds:
        break;
    }
    return GoldSrcEngine(options);
}

// Counts those who have left as well: it is the upper bound of client numbers, not of clients
// present.
int ClientCount(const PracticeRoster &roster)
{
    return roster.players + roster.connecting + roster.bots;
}

QByteArray ClientName(const PracticeRoster &roster, int client)
{
    const int humans = roster.players + roster.connecting;
    return client < humans ? FakePlayerName(client) : FakeBotName(client - humans);
}

// User ids start at 2, as the status rows print them, so id 5 is client 3.
std::optional<int> ClientByUserId(const PracticeRoster &roster, const QByteArray &number)
{
    bool isNumber = false;
    const int client = number.toInt(&isNumber) - 2;
    if (!isNumber || client < 0 || client >= ClientCount(roster) || roster.gone.contains(client))
        return std::nullopt;
    return client;
}

std::optional<int> ClientByName(const PracticeRoster &roster, const QByteArray &name)
{
    for (int client = 0; client < ClientCount(roster); ++client) {
        if (!roster.gone.contains(client) && ClientName(roster, client) == name)
            return client;
    }
    return std::nullopt;
}

// Searches players only: connecting clients and bots have no unique id of their own.
std::optional<int> ClientByUniqueId(const PracticeRoster &roster, const QByteArray &id, const char *universe)
{
    for (int client = 0; client < roster.players; ++client) {
        if (!roster.gone.contains(client) && FakeUniqueId(client, universe) == id)
            return client;
    }
    return std::nullopt;
}

// Takes the address with or without a port. Bots are left out, having no address.
QList<int> ClientsAt(const PracticeRoster &roster, const QByteArray &address)
{
    QList<int> clients;
    if (address.split(':').first() != "127.0.0.1")
        return clients;
    for (int client = 0; client < roster.players + roster.connecting; ++client) {
        if (!roster.gone.contains(client))
            clients.append(client);
    }
    return clients;
}

// Minutes that are negative or no number become 0, which makes the ban permanent.
void AddBan(QList<QByteArray> &list, const QByteArray &command, const QByteArray &minutes, const QByteArray &target)
{
    bool isNumber = false;
    const double length = minutes.toDouble(&isNumber);
    list.append(command + ' ' + QByteArray::number(isNumber ? qMax(0.0, length) : 0.0) + ' ' + target);
}

QList<QByteArray> PermanentBans(const QList<QByteArray> &list)
{
    QList<QByteArray> permanent;
    for (const QByteArray &ban : list) {
        // Relies on AddBan having written the minutes through QByteArray::number, which turns 0.0
        // into "0".
        if (ban.split(' ').value(1) == "0")
            permanent.append(ban);
    }
    return permanent;
}

QByteArray SaidText(const QByteArray &arguments)
{
    QByteArray text = arguments.trimmed();
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"'))
        text = text.sliced(1, text.size() - 2);
    return text;
}

QByteArray AddIpCommand(PracticeRoster &roster, const QByteArray &arguments)
{
    const QList<QByteArray> words = CommandWords(arguments);
    if (words.size() != 2)
        return "Usage:  addip <minutes> <ipaddress>\nUse 0 minutes for permanent\n";
    AddBan(roster.bannedAddresses, "addip", words.at(0), words.at(1));
    return {};
}

// Replaces the written list as a whole, so writing twice adds no duplicates.
QByteArray WriteIdCommand(PracticeRoster &roster, const QByteArray &)
{
    roster.writtenIds = PermanentBans(roster.bannedIds);
    return {};
}

QByteArray WriteIpCommand(PracticeRoster &roster, const QByteArray &)
{
    roster.writtenAddresses = PermanentBans(roster.bannedAddresses);
    return {};
}

QByteArray SayCommand(PracticeRoster &roster, const QByteArray &arguments)
{
    roster.said.append(SaidText(arguments));
    return {};
}
