// Xash3D FWGS answers: everything it prints, in its colour codes (^ and a digit), and its ways of
// the challenge protocol.

#include "practiceengine.h"

namespace {

// Clients show their ping where bots show "Bot", everyone a user agent (none known here), the
// name and the address right-aligned to 8.
QByteArray Status(const PracticeRoster &roster, const QByteArray &)
{
    const auto row = [](int slot, int score, const QByteArray &state, const QByteArray &lastMessage, int qport,
                        const QByteArray &name, const QByteArray &address) {
        return PaddedNumber(slot, 2) + ' ' + PaddedNumber(score, 5) + ' ' + state + "  n/a " + lastMessage + ' ' +
               PaddedNumber(qport, 5) + " n/a (n/a-n/a 0)\t" + name.rightJustified(8, ' ') + '\t' +
               address.rightJustified(8, ' ') + '\n';
    };
    const int players = roster.players;
    const int connecting = roster.connecting;
    QByteArray text = "map: de_dust2\n# score ping dev  lastmsg qport useragent\t\tname\t\taddress\n";
    const QSet<int> &gone = roster.gone;
    for (int i = 0; i < players; ++i) {
        if (!gone.contains(i))
            text += row(i, 3 * i % 40, PaddedNumber(20 + i, 8), "0.01000", 27005, FakePlayerName(i), "127.0.0.1");
    }
    for (int i = players; i < players + connecting; ++i) {
        if (!gone.contains(i))
            text += row(i, 0, "Connect ", "0.20000", 27005, FakePlayerName(i), "127.0.0.1");
    }
    for (int j = 0; j < roster.bots; ++j) {
        if (!gone.contains(players + connecting + j))
            text += row(players + connecting + j, 0, "Bot     ", "23.23019", 0, FakeBotName(j), "0.0.0.0");
    }
    return text + '\n';
}

QByteArray Cvarlist(const PracticeRoster &, const QByteArray &)
{
    QByteArray text;
    for (int i = 0; i < 120; ++i) {
        const QByteArray cvar = "sv_cvar_" + QByteArray::number(i).rightJustified(4, '0');
        text += ' ' + cvar.leftJustified(32, ' ') + " \"^2" + QByteArray::number(i * 37 % 1000) +
                "^7\" ^3practice variable^7\n";
    }
    return text + "\n120 cvars\n";
}

// With the default value, in colour.
QByteArray CvarValue(const QByteArray &name, const QByteArray &value, const QByteArray &defaultValue)
{
    return CvarIsText(name, value) + " ( ^3\"" + defaultValue + "\"^7 )\n";
}

// kick <#user id|name> [reason]: the client leaves.
QByteArray Kick(PracticeRoster &roster, const QByteArray &arguments)
{
    const QByteArray who = CommandWords(arguments).value(0);
    const std::optional<int> client =
        who.startsWith('#') ? ClientByUserId(roster, who.sliced(1)) : ClientByName(roster, who);
    if (!client)
        return "Client is not on the server\n";
    roster.gone.insert(*client);
    return {};
}

// banid <minutes> <#user id or unique id> [kick]; its unique ids are the clients' own, none here.
QByteArray BanId(PracticeRoster &roster, const QByteArray &arguments)
{
    const QList<QByteArray> words = CommandWords(arguments);
    if (words.size() < 2)
        return "^3Usage: ^7banid <minutes> <#userid or unique id>\n0 minutes for permanent ban\n";
    const std::optional<int> client =
        words.at(1).startsWith('#') ? ClientByUserId(roster, words.at(1).sliced(1)) : std::nullopt;
    if (!client)
        return {};
    AddBan(roster.bannedIds, "banid", words.at(0), "#" + QByteArray::number(*client + 2));
    if (words.last() == "kick")
        roster.gone.insert(*client);
    return {};
}

// addip drops the clients at the address at once.
QByteArray AddIp(PracticeRoster &roster, const QByteArray &arguments)
{
    const QList<QByteArray> words = CommandWords(arguments);
    if (words.size() != 2)
        return "^3Usage: ^7addip <minutes> <ipaddress>\n";
    AddBan(roster.bannedAddresses, "addip", words.at(0), words.at(1));
    for (const int client : ClientsAt(roster, words.at(1)))
        roster.gone.insert(client);
    return {};
}

QByteArray Unknown(const QByteArray &name)
{
    return "^3Warning: ^7Unknown command \"" + name + "\"\n";
}

} // namespace

// It has no users command.
EngineDescription XashEngine()
{
    // It refuses a wrong password, or any when it has none, while the output already goes to the
    // client, so the refusal comes as one line and the end datagram, as every command's output does.
    const EngineRefusal badPassword{{}, "Bad rcon_password.\n"};
    return {
        .commands = {{"status", Status},
                     {"echo", EchoedWords},
                     {"cvarlist", Cvarlist},
                     {"kick", nullptr, PrintFlushLimit, Kick},
                     {"banid", nullptr, PrintFlushLimit, BanId},
                     {"addip", nullptr, PrintFlushLimit, AddIp},
                     {"writeid", nullptr, PrintFlushLimit, WriteIdCommand},
                     {"writeip", nullptr, PrintFlushLimit, WriteIpCommand},
                     {"say", nullptr, PrintFlushLimit, SayCommand}},
        .cvarValue = CvarValue,
        .unknownCommand = Unknown,
        // It never answers the challenge request, and takes commands whatever their challenge.
        .challengeProtocol =
            ChallengeWays{
                .challengeReply = {},
                .printHeader = "print\n",
                .printTrailer = {},
                .breaks = PrintBreaks::AfterEachLine,
                .endsWithEmptyPrint = true,
                .noPassword = badPassword,
                .wrongPassword = badPassword,
                // In its print framing, alone: no end datagram follows.
                .banned = "print\nYou have been banned from this server.\n",
            },
    };
}
