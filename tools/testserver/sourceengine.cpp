// A Source server (Counter-Strike: Global Offensive) answers: everything it prints, and its ways of
// the TCP protocol.

#include "practiceengine.h"

namespace {

constexpr int SourceSlots = 64;

QByteArray Status(const PracticeRoster &roster, const QByteArray &)
{
    return PracticeSourceStatusText(roster.players, roster.port, roster.bots, roster.connecting);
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

QByteArray PracticeSourceStatusText(int players, quint16 port, int bots, int connecting)
{
    // Clients still spawning are humans already; with none, the server hibernates.
    const int humans = players + connecting;
    QByteArray text = "hostname: Practice Server\n"
                      "version : 1.38.8.1/13881 1575/8853 secure  [G:1:0] \n"
                      "udp/ip  : 127.0.0.1:" +
                      QByteArray::number(port) +
                      "  (public ip: 127.0.0.1)\n"
                      "os      :  Linux\n"
                      "type    :  community dedicated\n"
                      "map     : de_dust2\n"
                      "players : " +
                      QByteArray::number(humans) + " humans, " + QByteArray::number(bots) + " bots (" +
                      QByteArray::number(SourceSlots) + "/0 max) (" + (humans == 0 ? "" : "not ") +
                      "hibernating)\n\n"
                      "# userid name uniqueid connected ping loss state rate adr\n";
    // A client's row opens "# %2i %i" (user id, slot), a bot's "#%2i" with no slot, as the engine
    // prints them.
    for (int i = 0; i < humans; ++i) {
        const bool spawning = i >= players;
        text += "# " + PaddedNumber(2 + i, 2) + ' ' + QByteArray::number(i + 1) + " \"" + FakePlayerName(i) + "\" " +
                FakeUniqueId(i, "STEAM_1:") +
                (spawning ? QByteArray(" 00:02 ") : " 11:" + QByteArray::number(10 + i % 50) + ' ') +
                QByteArray::number(20 + i) + " 0 " + (spawning ? "spawning" : "active") + " 786432 127.0.0.1:27005\n";
    }
    for (int j = 0; j < bots; ++j)
        text += '#' + PaddedNumber(humans + j + 2, 2) + " \"" + FakeBotName(j) + "\" BOT active 64\n";
    return text + "#end\n";
}

// No users command; unknown commands named.
EngineDescription SourceEngine()
{
    return {
        .commands = {{"status", Status}, {"echo", EchoedWords}, {"cvarlist", Cvarlist}},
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
