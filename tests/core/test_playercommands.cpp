/*
 * Checks the console commands built for a player or a message, engine by engine. A PlayerRow goes
 * to KickCommands or BanCommands and a typed message to SayCommands; each returns a list of
 * commands or, with an empty list, a refusal to show the user. BanAddress is tested apart, as bans
 * by address rest on it. Names, unique ids and addresses come from players, so many rows hold text
 * that would end a command or start another if copied in as it stands.
 */
#include "playercommands.h"

#include <QtTest>

// The rows below name only the fields a layout gives.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

Q_DECLARE_METATYPE(PlayerRow)
Q_DECLARE_METATYPE(ServerKind)

namespace {

using Commands = QList<QByteArray>;

PlayerRow GoldSrcPlayer(QByteArray name, QByteArray uniqueId = "STEAM_0:1:1077")
{
    // Designated initialisers must follow the order in which PlayerRow declares its fields.
    return {.userId = 5,
            .slot = 2,
            .name = std::move(name),
            .uniqueId = std::move(uniqueId),
            .ping = 20,
            .address = "203.0.113.7:27005"};
}

} // namespace

class TestPlayerCommands : public QObject
{
    Q_OBJECT

private slots:
    // What each action sends to each engine, or that it sends nothing; an empty list of commands
    // stands for a refusal. Names and ids come as the tables give them.
    void buildsEachEnginesCommands_data()
    {
        QTest::addColumn<ServerKind>("kind");
        QTest::addColumn<PlayerRow>("row");
        // Since -1 selects KickCommands in the test, a ban with negative minutes has to use
        // another value, as the row with -5 does.
        QTest::addColumn<int>("banMinutes"); // -1: a kick
        QTest::addColumn<Commands>("commands");

        const PlayerRow bot{.userId = 9, .slot = 4, .name = "Bob", .uniqueId = "BOT", .bot = true};
        // It has an address and a user id, so the refusal to ban it below cannot come from a lack
        // of either.
        const PlayerRow hltv{
            .userId = 3, .slot = 1, .name = "HLTV Proxy", .uniqueId = "HLTV", .address = "203.0.113.9:27020"};

        QTest::newRow("goldsrc kick by user id")
            << ServerKind::GoldSrc << GoldSrcPlayer("Alpha") << -1 << Commands{"kick # 5"};
        // The kick goes by user id, so the name never enters the command and needs no escaping.
        QTest::newRow("goldsrc kick, a name that would end the command")
            << ServerKind::GoldSrc << GoldSrcPlayer("x\"; quit; echo \"") << -1 << Commands{"kick # 5"};
        // The unique id alone does not make a GoldSrc kick: without a user id the result is a
        // refusal.
        QTest::newRow("goldsrc kick, no user id")
            << ServerKind::GoldSrc << PlayerRow{.name = "Alpha", .uniqueId = "STEAM_0:1:1"} << -1 << Commands{};
        // The word kick at the end makes banid drop the player too, so no separate kick follows.
        // writeid then saves the list of banned ids.
        QTest::newRow("goldsrc ban by unique id") << ServerKind::GoldSrc << GoldSrcPlayer("Alpha") << 30
                                                  << Commands{"banid 30 STEAM_0:1:1077 kick", "writeid"};
        QTest::newRow("goldsrc ban for good, a hostile name") << ServerKind::GoldSrc << GoldSrcPlayer("a\nquit") << 0
                                                              << Commands{"banid 0 STEAM_0:1:1077 kick", "writeid"};
        // Players on a LAN share this id, so a ban on it would not single one out. The address
        // stands in, and as addip has no kick word, the kick comes as a command of its own.
        QTest::newRow("goldsrc LAN id: by address, port taken off")
            << ServerKind::GoldSrc << GoldSrcPlayer("Alpha", "STEAM_ID_LAN") << 60
            << Commands{"addip 60 203.0.113.7", "writeip", "kick # 5"};
        QTest::newRow("goldsrc pending id: by address")
            << ServerKind::GoldSrc << GoldSrcPlayer("Alpha", "STEAM_ID_PENDING") << 5
            << Commands{"addip 5 203.0.113.7", "writeip", "kick # 5"};
        // Copied into banid, this id would end the command at the semicolon and run quit. The ban
        // falls back to the address.
        QTest::newRow("goldsrc unique id holding a separator: by address")
            << ServerKind::GoldSrc << GoldSrcPlayer("Alpha", "STEAM_0:1;quit") << 5
            << Commands{"addip 5 203.0.113.7", "writeip", "kick # 5"};
        QTest::newRow("goldsrc users row, LAN id and no address")
            << ServerKind::GoldSrc << PlayerRow{.userId = 4, .name = "Alpha", .uniqueId = "STEAM_ID_LAN"} << 5
            << Commands{};
        // The address is present but is a word, for which BanAddress gives nothing, so neither way
        // of banning is left.
        QTest::newRow("goldsrc loopback address")
            << ServerKind::GoldSrc
            << PlayerRow{.userId = 4, .name = "Alpha", .uniqueId = "STEAM_ID_LAN", .address = "loopback"} << 5
            << Commands{};
        QTest::newRow("goldsrc bot kicked") << ServerKind::GoldSrc << bot << -1 << Commands{"kick # 9"};
        QTest::newRow("goldsrc bot not banned") << ServerKind::GoldSrc << bot << 5 << Commands{};
        QTest::newRow("goldsrc hltv kicked") << ServerKind::GoldSrc << hltv << -1 << Commands{"kick # 3"};
        QTest::newRow("goldsrc hltv not banned") << ServerKind::GoldSrc << hltv << 0 << Commands{};
        QTest::newRow("negative minutes") << ServerKind::GoldSrc << GoldSrcPlayer("Alpha") << -5 << Commands{};

        // Has both a unique id and an address; the ban below still names the user id, 46, and
        // leaves finding the account to the server.
        const PlayerRow sourcePlayer{.userId = 46,
                                     .slot = 2,
                                     .name = "testing acc",
                                     .uniqueId = "STEAM_1:1:15805829",
                                     .address = "203.0.113.251:17832",
                                     .state = "active"};
        PlayerRow sourceLan = sourcePlayer;
        sourceLan.uniqueId = "STEAM_ID_LAN";
        const PlayerRow sourceTv{
            .userId = 45, .name = "SourceTV - www.example.com", .uniqueId = "BOT", .state = "active", .bot = true};
        QTest::newRow("source kick") << ServerKind::Source << sourcePlayer << -1 << Commands{"kickid 46"};
        QTest::newRow("source ban: the account, by user id")
            << ServerKind::Source << sourcePlayer << 1440 << Commands{"banid 1440 46 kick", "writeid"};
        QTest::newRow("source LAN id: by address")
            << ServerKind::Source << sourceLan << 10 << Commands{"addip 10 203.0.113.251", "writeip", "kickid 46"};
        QTest::newRow("source tv kicked") << ServerKind::Source << sourceTv << -1 << Commands{"kickid 45"};
        QTest::newRow("source tv not banned") << ServerKind::Source << sourceTv << 10 << Commands{};

        // CS2's table gives no unique id, so a ban can name the player by user id alone.
        const PlayerRow cs2Player{.userId = 2,
                                  .name = "Nick'; quit",
                                  .secondsConnected = 40,
                                  .address = "127.0.0.1:65498",
                                  .state = "active"};
        // A free slot still has a number in the user id field, so checking that a user id is
        // present does not tell it from a player.
        const PlayerRow cs2Free{.userId = 65535, .name = "", .address = "unknown", .state = "challenging"};
        QTest::newRow("cs2 kick") << ServerKind::Cs2 << cs2Player << -1 << Commands{"kickid 2"};
        // Here banid carries no kick word, so kickid must follow. It comes last, after the ban is
        // set and saved.
        QTest::newRow("cs2 ban: by user id, then kicked")
            << ServerKind::Cs2 << cs2Player << 0 << Commands{"banid 0 2", "writeid", "kickid 2"};
        QTest::newRow("cs2 free slot not kicked") << ServerKind::Cs2 << cs2Free << -1 << Commands{};
        QTest::newRow("cs2 free slot not banned") << ServerKind::Cs2 << cs2Free << 5 << Commands{};

        // No user id here: the kick has to quote the name, colour code included. Inside the quotes
        // the semicolon does not split the command.
        const PlayerRow xashPlayer{.slot = 0, .name = "^1Big; Bob", .score = 3, .ping = 20, .address = "127.0.0.1"};
        PlayerRow xashQuote = xashPlayer;
        xashQuote.name = "Bob\"; quit; \"";
        PlayerRow xashLineFeed = xashPlayer;
        xashLineFeed.name = "Bob\nquit";
        QTest::newRow("xash kick by quoted name")
            << ServerKind::Xash << xashPlayer << -1 << Commands{"kick \"^1Big; Bob\""};
        // A quote in the name would close the quoted argument and let the rest run as commands, so
        // the kick is refused rather than the name altered, which would match nobody.
        QTest::newRow("xash kick, a name with a quote") << ServerKind::Xash << xashQuote << -1 << Commands{};
        QTest::newRow("xash kick, a name with a line feed") << ServerKind::Xash << xashLineFeed << -1 << Commands{};
        // The same name that blocks the kick does not matter here, because the ban uses the
        // address. No kick follows, unlike on the other engines' address bans.
        QTest::newRow("xash ban by address: the server drops the player")
            << ServerKind::Xash << xashQuote << 15 << Commands{"addip 15 127.0.0.1", "writeip"};
        QTest::newRow("xash bot not banned")
            << ServerKind::Xash
            << PlayerRow{.slot = 3, .name = "Bob", .address = "0.0.0.0", .state = "Bot", .bot = true} << 15
            << Commands{};

        // The quote in the name is harmless on this engine's path, which kicks by slot number.
        const PlayerRow oldXash{.slot = 1, .name = "Bob\"", .score = 0, .ping = 5, .address = "192.0.2.4:27005"};
        QTest::newRow("old xash kick by slot") << ServerKind::OldXash << oldXash << -1 << Commands{"kick 1"};
        QTest::newRow("old xash ban by address")
            << ServerKind::OldXash << oldXash << 0 << Commands{"addip 0 192.0.2.4", "writeip", "kick 1"};
    }

    void buildsEachEnginesCommands()
    {
        QFETCH(ServerKind, kind);
        QFETCH(PlayerRow, row);
        QFETCH(int, banMinutes);
        QFETCH(Commands, commands);

        const PlayerCommands built = banMinutes == -1 ? KickCommands(kind, row) : BanCommands(kind, row, banMinutes);
        QCOMPARE(built.commands, commands);
        // Nothing is sent without a reason the user reads.
        QCOMPARE(built.refusal.isEmpty(), !commands.isEmpty());
    }

    // A message goes as one say, in double quotes; nothing typed in it ends, splits or adds a command.
    void makesMessagesSafe_data()
    {
        QTest::addColumn<ServerKind>("kind");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<Commands>("commands");

        QTest::newRow("plain") << ServerKind::GoldSrc << QByteArray("map change in 5 minutes")
                               << Commands{"say \"map change in 5 minutes\""};
        // Each double quote turns into a single one, so the typed quit stays inside the argument
        // of say.
        QTest::newRow("quotes become single")
            << ServerKind::GoldSrc << QByteArray("\"; quit; say \"") << Commands{"say \"'; quit; say '\""};
        QTest::newRow("semicolon kept inside the quotes")
            << ServerKind::Source << QByteArray("a; b") << Commands{"say \"a; b\""};
        QTest::newRow("cs2 semicolon becomes a comma")
            << ServerKind::Cs2 << QByteArray("a; quit") << Commands{"say \"a, quit\""};
        // Each control byte becomes one space, so \r\n leaves two. The space made from the final
        // 0x7F is trimmed from the end.
        QTest::newRow("line feeds and controls become spaces")
            << ServerKind::Xash << QByteArray("one\ntwo\r\nthree\tfour\x7f") << Commands{"say \"one two  three four\""};
        QTest::newRow("utf-8 bytes kept")
            << ServerKind::Source << QByteArray("gg \xc3\xa9t\xc3\xa9") << Commands{"say \"gg \xc3\xa9t\xc3\xa9\""};
        QTest::newRow("empty") << ServerKind::GoldSrc << QByteArray() << Commands{};
        // After replacement just spaces remain, which trim to nothing, so this is refused like an
        // empty message.
        QTest::newRow("only line feeds") << ServerKind::GoldSrc << QByteArray("\n\n ") << Commands{};
        // The limit is inclusive and counts the message alone, not the six bytes of say, its space
        // and the two quotes.
        QTest::newRow("longest") << ServerKind::GoldSrc << QByteArray(LongestMessage, 'a')
                                 << Commands{"say \"" + QByteArray(LongestMessage, 'a') + '"'};
        QTest::newRow("too long") << ServerKind::GoldSrc << QByteArray(LongestMessage + 1, 'a') << Commands{};
    }

    void makesMessagesSafe()
    {
        QFETCH(ServerKind, kind);
        QFETCH(QByteArray, message);
        QFETCH(Commands, commands);

        const PlayerCommands built = SayCommands(kind, message);
        QCOMPARE(built.commands, commands);
        QCOMPARE(built.refusal.isEmpty(), !commands.isEmpty());
    }

    void takesThePortOffAnAddress_data()
    {
        QTest::addColumn<QByteArray>("address");
        // Empty means the address cannot be banned, which makes BanCommands look for another way
        // or refuse.
        QTest::addColumn<QByteArray>("banned");

        QTest::newRow("with port") << QByteArray("203.0.113.7:27005") << QByteArray("203.0.113.7");
        QTest::newRow("without") << QByteArray("192.0.2.1") << QByteArray("192.0.2.1");
        QTest::newRow("loopback word") << QByteArray("loopback") << QByteArray();
        QTest::newRow("unknown") << QByteArray("unknown") << QByteArray();
        QTest::newRow("bot's zero address") << QByteArray("0.0.0.0") << QByteArray();
        // The digits have the right shape, but a part above 255 is no IPv4 address.
        QTest::newRow("octet over 255") << QByteArray("192.0.2.256:1") << QByteArray();
        QTest::newRow("three parts") << QByteArray("192.0.2:27005") << QByteArray();
        // The whole address is refused instead of being cut at the port, so text that does not fit
        // the form never yields a ban.
        QTest::newRow("text after the port") << QByteArray("192.0.2.1:27005;quit") << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void takesThePortOffAnAddress()
    {
        QFETCH(QByteArray, address);
        QFETCH(QByteArray, banned);
        QCOMPARE(BanAddress(address), banned);
    }
};

QTEST_GUILESS_MAIN(TestPlayerCommands)
#include "test_playercommands.moc"
