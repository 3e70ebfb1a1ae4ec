// GoldSrc as ReHLDS, its open engine, answers: everything it prints, and its ways of the challenge
// protocol.

#include "practiceengine.h"

QByteArray PracticeUsersText(int players, int connecting)
{
    QByteArray text = "userid : uniqueid : name\n------ : ---------: ----\n";
    for (int i = 0; i < players; ++i)
        text += PaddedNumber(2 + i, 6) + " : " + FakeUniqueId(i) + " : " + FakePlayerName(i) + '\n';
    for (int i = players; i < players + connecting; ++i)
        text += PaddedNumber(2 + i, 6) + " : STEAM_ID_PENDING : " + FakePlayerName(i) + '\n';
    return text + QByteArray::number(players + connecting) + " users\n";
}

QByteArray PracticeStatusText(int players, quint16 port, int bots, int connecting)
{
    const int everyone = players + connecting + bots;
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
        text += "#" + PaddedNumber(i + 1, 2) + " \"" + FakePlayerName(i) + "\" " + QByteArray::number(2 + i) + ' ' +
                FakeUniqueId(i) + "   " + QByteArray::number(3 * i % 40) + " 11:" + QByteArray::number(10 + i % 50) +
                "   " + QByteArray::number(20 + i) + "    0 127.0.0.1:27005\n";
    }
    // Connecting clients hold the slots between, without a row; bots have no address.
    for (int j = 0; j < bots; ++j) {
        const int slot = players + connecting + j + 1;
        text += "#" + PaddedNumber(slot, 2) + ' ' + ('"' + FakeBotName(j) + '"').rightJustified(8, ' ') + ' ' +
                QByteArray::number(slot + 1) + " BOT   0 00:35    0    0\n";
    }
    return text + QByteArray::number(everyone) + " users\n";
}

namespace {

QByteArray Status(const PracticeRoster &roster, const QByteArray &)
{
    return PracticeStatusText(roster.players, roster.port, roster.bots, roster.connecting);
}

QByteArray Users(const PracticeRoster &roster, const QByteArray &)
{
    return PracticeUsersText(roster.players, roster.connecting);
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
                     {"cvarlist", Cvarlist, 2 * PrintFlushLimit}},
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
