// A Source server (Counter-Strike: Global Offensive) answers: everything it prints, and its ways of
// the TCP protocol.

#include "practiceengine.h"

namespace {

constexpr int SourceSlots = 64;

QByteArray Status(const PracticeRoster &roster, const QByteArray &)
{
    return PracticeSourceStatusText(roster.players, roster.port, roster.bots, roster.connecting, roster.gone);
}

// kickid <user id> [message]: the client leaves.
QByteArray KickId(PracticeRoster &roster, const QByteArray &arguments)
{
    const std::optional<int> client = ClientByUserId(roster, CommandWords(arguments).value(0));
    if (!client)
        return "kickid:  no player found with userid " + CommandWords(arguments).value(0) + "\n";
    roster.gone.insert(*client);
    return {};
}

QByteArray KickByName(PracticeRoster &roster, const QByteArray &arguments)
{
    const std::optional<int> client = ClientByName(roster, CommandWords(arguments).value(0));
    if (!client)
        return {};
    roster.gone.insert(*client);
    return {};
}

// banid <minutes> <user id or unique id> [kick]: a user id bans that client's account.
QByteArray BanId(PracticeRoster &roster, const QByteArray &arguments)
{
    const QList<QByteArray> words = CommandWords(arguments);
    if (words.size() < 2)
        return "Usage:  banid <minutes> <userid | uniqueid> { kick }\n";
    const QByteArray target = words.at(1);
    std::optional<int> client = ClientByUserId(roster, target);
    if (client && *client >= roster.players + roster.connecting)
        return "banid:  cannot ban a bot\n";
    if (!client)
        client = ClientByUniqueId(roster, target, "STEAM_1:");
    AddBan(roster.bannedIds, "banid", words.at(0), client ? FakeUniqueId(*client, "STEAM_1:") : target);
    if (client && words.size() > 2 && words.last() == "kick")
        roster.gone.insert(*client);
    return {};
}

// Name, value, flags and help in columns, between two rules; long enough to take three packets.
QByteArray Cvarlist(const PracticeRoster &, const QByteArray &)
{
    QByteArray text = "cvar list\n--------------\n";
    for (int i = 0; i < 120; ++i) {
        const QByteArray cvar = "sv_cvar_" + QByteArray::number(i).rightJustified(4, '0');
        text += cvar.leftJustified(40, ' ') + " : " + QByteArray::number(i * 37 % 1000).leftJustified(8, ' ') + " : " +
                QByteArray(", \"sv\"").leftJustified(16, ' ') + " : Practice variable.\n";
    }
    return text + "--------------\n120 total convars/concommands\n";
}

QByteArray CvarValue(const QByteArray &name, const QByteArray &value, const QByteArray &)
{
    return CvarIsText(name, value) + '\n';
}

QByteArray Unknown(const QByteArray &name)
{
    return "Unknown command \"" + name + "\"\n";
}

} // namespace

QByteArray PracticeSourceStatusText(int players, quint16 port, int bots, int connecting, const QSet<int> &gone)
{
    // Clients still spawning are humans already; with none, the server hibernates.
    int humans = 0;
    for (int i = 0; i < players + connecting; ++i)
        humans += gone.contains(i) ? 0 : 1;
    int botsLeft = 0;
    for (int j = 0; j < bots; ++j)
        botsLeft += gone.contains(players + connecting + j) ? 0 : 1;
    QByteArray text = "hostname: Practice Server\n"
                      "version : 1.38.8.1/13881 1575/8853 secure  [G:1:0] \n"
                      "udp/ip  : 127.0.0.1:" +
                      QByteArray::number(port) +
                      "  (public ip: 127.0.0.1)\n"
                      "os      :  Linux\n"
                      "type    :  community dedicated\n"
                      "map     : de_dust2\n"
                      "players : " +
                      QByteArray::number(humans) + " humans, " + QByteArray::number(botsLeft) + " bots (" +
                      QByteArray::number(SourceSlots) + "/0 max) (" + (humans == 0 ? "" : "not ") +
                      "hibernating)\n\n"
                      "# userid name uniqueid connected ping loss state rate adr\n";
    // A client's row opens "# %2i %i" (user id, slot), a bot's "#%2i" with no slot, as the engine
    // prints them.
    for (int i = 0; i < players + connecting; ++i) {
        if (gone.contains(i))
            continue;
        const bool spawning = i >= players;
        text += "# " + PaddedNumber(2 + i, 2) + ' ' + QByteArray::number(i + 1) + " \"" + FakePlayerName(i) + "\" " +
                FakeUniqueId(i, "STEAM_1:") +
                (spawning ? QByteArray(" 00:02 ") : " 11:" + QByteArray::number(10 + i % 50) + ' ') +
                QByteArray::number(20 + i) + " 0 " + (spawning ? "spawning" : "active") + " 786432 127.0.0.1:27005\n";
    }
    for (int j = 0; j < bots; ++j) {
        const int client = players + connecting + j;
        if (!gone.contains(client))
            text += '#' + PaddedNumber(client + 2, 2) + " \"" + FakeBotName(j) + "\" BOT active 64\n";
    }
    return text + "#end\n";
}

// No users command; unknown commands named.
EngineDescription SourceEngine()
{
    return {
        .commands = {{"status", Status},
                     {"echo", EchoedWords},
                     {"cvarlist", Cvarlist},
                     {"kickid", nullptr, PrintFlushLimit, KickId},
                     {"kick", nullptr, PrintFlushLimit, KickByName},
                     {"banid", nullptr, PrintFlushLimit, BanId},
                     {"addip", nullptr, PrintFlushLimit, AddIpCommand},
                     {"writeid", nullptr, PrintFlushLimit, WriteIdCommand},
                     {"writeip", nullptr, PrintFlushLimit, WriteIpCommand},
                     {"say", nullptr, PrintFlushLimit, SayCommand}},
        .cvarValue = CvarValue,
        .unknownCommand = Unknown,
        .sourceProtocol =
            SourceWays{
                .longestBody = 4096,
                // An empty response value first, then the answer; after a wrong password the
                // connection is closed (unless the options keep it open).
                .beforeLoginAnswer = {QByteArray()},
                .refusedLoginId = -1,
                // Real servers follow the mirror with a packet holding 00 00 00 01; clients take the
                // mirror for the end of the output.
                .mirror = {QByteArray(), QByteArray("\0\0\0\1", 4)},
            },
    };
}
