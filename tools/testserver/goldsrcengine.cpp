// GoldSrc as ReHLDS, its open engine, answers: everything it prints, and its ways of the challenge
// protocol.

#include "practiceengine.h"

QByteArray PracticeUsersText(int players, int connecting, const QSet<int> &gone)
{
    QByteArray text = "userid : uniqueid : name\n------ : ---------: ----\n";
    int listed = 0;
    for (int i = 0; i < players + connecting; ++i) {
        if (gone.contains(i))
            continue;
        text += PaddedNumber(2 + i, 6) + " : " + (i < players ? FakeUniqueId(i) : "STEAM_ID_PENDING") + " : " +
                FakePlayerName(i) + '\n';
        ++listed;
    }
    return text + QByteArray::number(listed) + " users\n";
}

QByteArray PracticeStatusText(int players, quint16 port, int bots, int connecting, const QSet<int> &gone)
{
    const int everyone = players + connecting + bots - static_cast<int>(gone.size());
    QByteArray text = "hostname:  Practice Server\n"
                      "version :  48/1.1.2.7/Stdio 8684 secure  (10)\n"
                      "tcp/ip  :  127.0.0.1:" +
                      QByteArray::number(port) +
                      "\n"
                      "map     :  de_dust2 at: 0 x, 0 y, 0 z\n"
                      "players :  " +
                      QByteArray::number(everyone) + " active (32 max)\n\n" +
                      "#      name userid uniqueid frag time ping loss adr\n";
    for (int i = 0; i < players; ++i) {
        if (gone.contains(i))
            continue;
        text += "#" + PaddedNumber(i + 1, 2) + " \"" + FakePlayerName(i) + "\" " + QByteArray::number(2 + i) + ' ' +
                FakeUniqueId(i) + "   " + QByteArray::number(3 * i % 40) + " 11:" + QByteArray::number(10 + i % 50) +
                "   " + QByteArray::number(20 + i) + "    0 127.0.0.1:27005\n";
    }
    // Connecting clients hold the slots between, without a row; bots have no address.
    for (int j = 0; j < bots; ++j) {
        const int slot = players + connecting + j + 1;
        if (gone.contains(slot - 1))
            continue;
        text += "#" + PaddedNumber(slot, 2) + ' ' + ('"' + FakeBotName(j) + '"').rightJustified(8, ' ') + ' ' +
                QByteArray::number(slot + 1) + " BOT   0 00:35    0    0\n";
    }
    return text + QByteArray::number(everyone) + " users\n";
}

namespace {

QByteArray Status(const PracticeRoster &roster, const QByteArray &)
{
    return PracticeStatusText(roster.players, roster.port, roster.bots, roster.connecting, roster.gone);
}

QByteArray Users(const PracticeRoster &roster, const QByteArray &)
{
    return PracticeUsersText(roster.players, roster.connecting, roster.gone);
}

// kick # <user id>, kick #<user id> or kick <name>, a reason after it or not: the client leaves.
QByteArray Kick(PracticeRoster &roster, const QByteArray &arguments)
{
    const QList<QByteArray> words = CommandWords(arguments);
    std::optional<int> client;
    if (words.value(0) == "#")
        client = ClientByUserId(roster, words.value(1));
    else if (words.value(0).startsWith('#'))
        client = ClientByUserId(roster, words.value(0).sliced(1));
    else
        client = ClientByName(roster, words.value(0));
    if (!client)
        return "Client not found.\n";
    roster.gone.insert(*client);
    return {};
}

// banid <minutes> <unique id or #user id> [kick].
QByteArray BanId(PracticeRoster &roster, const QByteArray &arguments)
{
    QList<QByteArray> words = CommandWords(arguments);
    if (words.size() < 2)
        return "Usage:  banid <minutes> <uniqueid or #userid> { kick }\nUse 0 minutes for permanent\n";
    const bool kick = words.size() > 2 && words.last().compare("kick", Qt::CaseInsensitive) == 0;
    const QByteArray target = words.at(1);
    const std::optional<int> client = target.startsWith('#') ? ClientByUserId(roster, target.sliced(1))
                                                             : ClientByUniqueId(roster, target, "STEAM_0:");
    const QByteArray id = target.startsWith('#') ? (client ? FakeUniqueId(*client) : QByteArray()) : target;
    if (id.isEmpty())
        return "Couldn't find client " + target + ".\n";
    AddBan(roster.bannedIds, "banid", words.at(0), id);
    if (kick && client)
        roster.gone.insert(*client);
    return {};
}

QByteArray Cvarlist(const PracticeRoster &, const QByteArray &)
{
    QByteArray text;
    for (int i = 0; i < 120; ++i)
        text += "sv_cvar_" + QByteArray::number(i).rightJustified(4, '0') + "                : " +
                QByteArray::number(i * 37 % 1000) + '\n';
    return text + "120 total convars\n";
}

QByteArray CvarValue(const QByteArray &name, const QByteArray &value, const QByteArray &)
{
    return CvarIsText(name, value) + '\n';
}

// ReHLDS prints nothing for an unknown command unless told to.
QByteArray SilentUnknown(const QByteArray &)
{
    return {};
}

QByteArray NamedUnknown(const QByteArray &name)
{
    return "Unknown command: " + name + '\n';
}

} // namespace

EngineDescription GoldSrcEngine(const PracticeServerOptions &options)
{
    const QByteArray badPassword = "Bad rcon_password.\n";
    const QByteArray printHeader = options.printHeader ? "print\n" : "l";
    return {
        // The first datagram of cvarlist is made long enough to travel as split fragments.
        .commands = {{"status", Status},
                     {"users", Users},
                     {"echo", EchoedWords},
                     {"cvarlist", Cvarlist, 2 * PrintFlushLimit},
                     {"kick", nullptr, PrintFlushLimit, Kick},
                     {"banid", nullptr, PrintFlushLimit, BanId},
                     {"addip", nullptr, PrintFlushLimit, AddIpCommand},
                     {"writeid", nullptr, PrintFlushLimit, WriteIdCommand},
                     {"writeip", nullptr, PrintFlushLimit, WriteIpCommand},
                     {"say", nullptr, PrintFlushLimit, SayCommand}},
        .cvarValue = CvarValue,
        .unknownCommand = options.echoUnknown ? NamedUnknown : SilentUnknown,
        .challengeProtocol =
            ChallengeWays{
                .challengeReply = "challenge rcon ",
                .printHeader = printHeader,
                .printTrailer = QByteArray(2, '\0'),
                .breaks = PrintBreaks::AtFlushLimit,
                .endsWithEmptyPrint = false,
                // ReHLDS keeps one challenge per address. For an address it has none for (it never
                // asked, or asked before a restart) the reject is all it sends. A wrong number for an
                // address that has one gets the "Bad challenge." reject and then "Bad rcon_password.",
                // as GoldSrc servers answer it, so that a client tells a mangled number from a lost
                // challenge, which only asking anew cures.
                .noChallenge = {"No challenge for your address.\n", {}},
                .badChallenge = {"Bad challenge.\n", badPassword},
                .noPassword = {{}, badPassword + "No password set for this server.\n"},
                .wrongPassword = {{}, badPassword},
                // A print datagram too, but ended by one NUL where a command's output has two.
                .banned = printHeader + "You have been banned from this server.\n" + '\0',
            },
    };
}
