/*
 * Checks that the player list a server prints is recognised by its layout and read into rows, and
 * that those in the game are told from the rest. Captured or hand-written replies go through
 * Reply, which makes one text of them, then ReadPlayerTable, whose format and rows are compared
 * with the expected ones. CountsAsPlayer then filters the rows, and the names that remain are
 * compared too. One data-driven test holds all the layouts, with small helpers building rows that
 * repeat.
 */
#include "datagrams.h"
#include "fixtures.h"
#include "playertable.h"

#include <QtTest>

#include <algorithm>

// The rows below name only the fields a layout gives; g++ 12 warns of every field a designated
// initialiser leaves out, though the language value-initialises them.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

Q_DECLARE_METATYPE(PlayerRow)

// How QCOMPARE shows a row that differs.
char *toString(const PlayerRow &row)
{
    // A missing value prints as "-", so a failure message tells a field the server did not give
    // from one it gave as 0. The rows below depend on that difference.
    const auto number = [](std::optional<int> value) { return value ? QByteArray::number(*value) : QByteArray("-"); };
    const QByteArray text = "{userId " + number(row.userId) + ", slot " + number(row.slot) + ", name '" + row.name +
                            "', uniqueId '" + row.uniqueId + "', score " + number(row.score) + ", seconds " +
                            number(row.secondsConnected) + ", ping " + number(row.ping) + ", loss " + number(row.loss) +
                            ", address '" + row.address + "', state '" + row.state + "'" + (row.bot ? ", bot}" : "}");
    // Qt Test frees this text with delete[], so it has to be allocated by qstrdup and not point
    // into the local QByteArray.
    return qstrdup(text.constData());
}

namespace {

const QByteArray Prefix(4, '\xFF');
// Differs from Prefix in its first byte alone, so each prefix must be compared over its four
// bytes.
const QByteArray SplitPrefix("\xFE\xFF\xFF\xFF", 4);

// Keeps the order of the names, which stands for the order in which the datagrams came.
QList<QByteArray> Fixtures(const QStringList &names)
{
    QList<QByteArray> received;
    for (const QString &name : names)
        received.append(Fixture(name));
    return received;
}

// The one whole reply of what a server sent: datagrams (FF FF FF FF, FE FF FF FF a split fragment)
// read as the programs read them, the text a TCP session passes on taken as it is.
QByteArray Reply(const QList<QByteArray> &received)
{
    const auto isDatagram = [](const QByteArray &bytes) {
        return bytes.startsWith(Prefix) || bytes.startsWith(SplitPrefix);
    };
    // One datagram among the pieces is enough to send the whole list through WholeReply. With
    // none, the pieces are plain text from a TCP session and are joined with nothing between them.
    return std::any_of(received.begin(), received.end(), isDatagram) ? WholeReply(received) : received.join();
}

// Used on the expected rows as well as on the rows read, where comparing names is enough because
// the rows themselves are compared in full.
QList<QByteArray> NamesOf(const QList<PlayerRow> &rows)
{
    QList<QByteArray> names;
    for (const PlayerRow &row : rows)
        names.append(row.name);
    return names;
}

// The twenty bots of ReHLDS's three-datagram status: slots 8 to 13 are clients still connecting,
// which the table leaves out.
QList<PlayerRow> LongNamedBots()
{
    QList<PlayerRow> bots;
    int number = 0;
    // Slots 1 to 26 without the six from 8 to 13 leave twenty rows.
    for (int slot = 1; slot <= 26; ++slot) {
        if (slot >= 8 && slot <= 13)
            continue;
        // The number advances just for rows that are kept, so it falls behind the slot after the
        // gap: slot 7 is Bot_Number_06, slot 14 is Bot_Number_07, slot 26 is Bot_Number_19.
        const QByteArray name =
            "Bot_Number_" + QByteArray::number(number++).rightJustified(2, '0') + "_with_a_long_name";
        bots.append({.userId = slot,
                     .slot = slot,
                     .name = name,
                     .uniqueId = "BOT",
                     .score = 0,
                     .secondsConnected = 35,
                     .ping = 0,
                     .loss = 0,
                     .bot = true});
    }
    return bots;
}

// A row of older Xash3D's table, as its server prints it: "%3i %5i ", the state or the ping, the
// name padded to 24 characters, the time since the last message, the address padded, the port.
QByteArray OldXashRow(int slot, int score, const QByteArray &state, const QByteArray &name)
{
    const QByteArray address = "10.0.0." + QByteArray::number(slot + 2);
    // The caller pads the state itself, so "Connect" is followed by the name with no blank
    // between. leftJustified pads but does not cut: a name over 24 characters pushes the columns
    // after it to the right and touches the time.
    return QByteArray::number(slot).rightJustified(3) + ' ' + QByteArray::number(score).rightJustified(5) + ' ' +
           state + name.leftJustified(24) + "0.05 " + address.leftJustified(22) + "27005\n";
}

// What CS2 prints for a slot nobody holds. It has a user id, a ping and a loss like a player's row
// but an empty name, and it must be read as a row without being counted.
PlayerRow FreeCs2Slot()
{
    return {.userId = 65535, .ping = 0, .loss = 0, .address = "unknown", .state = "challenging"};
}

} // namespace

// One test with one table, so a new layout or corner case is a new row and not a new function.
class TestPlayerTable : public QObject
{
    Q_OBJECT

private slots:
    // Every layout's rows with what the server says of each client, and who of them is a player
    // in the game: the tables real servers sent, then small ones where a layout's corners show.
    void readsTheRows_data()
    {
        QTest::addColumn<QList<QByteArray>>("received");
        // Carried as an int because ListFormat has no metatype declaration here. The test converts
        // the format it gets in the same way.
        QTest::addColumn<int>("format");
        QTest::addColumn<QList<PlayerRow>>("rows");
        // The names of the rows for which CountsAsPlayer is true, in table order. Where it is
        // shorter than rows, somebody was listed without being in the game.
        QTest::addColumn<QList<QByteArray>>("counted");
        const auto users = int(ListFormat::Users);
        const auto status = int(ListFormat::Status);
        const auto xash = int(ListFormat::XashStatus);
        const auto source = int(ListFormat::SourceStatus);
        const auto cs2 = int(ListFormat::Cs2Status);
        // A reply that came whole in one binary file. The list has one element, as received needs
        // a list in any case.
        const auto one = [](const QString &name) { return Fixtures({name + QStringLiteral(".bin")}); };
        // Output of Source engines, kept as text. Reply joins it as it is unless a piece starts
        // with a datagram prefix.
        const auto text = [](const QString &name) {
            return Fixtures({QStringLiteral("source-engines/%1.txt").arg(name)});
        };

        // This layout gives three fields. The others stay unset, and a reader that filled them
        // with 0 would fail the comparison.
        QTest::newRow("users: numeric unique ids")
            << one("users-3") << users
            << QList<PlayerRow>{{.userId = 3, .name = "Alpha", .uniqueId = "417"},
                                {.userId = 5, .name = "Bravo", .uniqueId = "230"},
                                {.userId = 12, .name = "Charlie", .uniqueId = "318"}}
            << QList<QByteArray>{"Alpha", "Bravo", "Charlie"};
        QTest::newRow("users: Steam ids")
            << one("users-10") << users
            << QList<PlayerRow>{{.userId = 2, .name = "Alpha", .uniqueId = "STEAM_0:0:1000"},
                                {.userId = 3, .name = "Bravo", .uniqueId = "STEAM_0:1:1077"},
                                {.userId = 4, .name = "Charlie", .uniqueId = "STEAM_0:0:1154"},
                                {.userId = 5, .name = "Delta", .uniqueId = "STEAM_0:1:1231"},
                                {.userId = 6, .name = "Echo", .uniqueId = "STEAM_0:0:1308"},
                                {.userId = 7, .name = "Foxtrot", .uniqueId = "STEAM_0:1:1385"},
                                {.userId = 8, .name = "Golf", .uniqueId = "STEAM_0:0:1462"},
                                {.userId = 9, .name = "Hotel", .uniqueId = "STEAM_0:1:1539"},
                                {.userId = 10, .name = "India", .uniqueId = "STEAM_0:0:1616"},
                                {.userId = 11, .name = "Juliett", .uniqueId = "STEAM_0:1:1693"}}
            << QList<QByteArray>{"Alpha",   "Bravo", "Charlie", "Delta", "Echo",
                                 "Foxtrot", "Golf",  "Hotel",   "India", "Juliett"};
        // The name is whatever follows the second column separator, so " : " inside it must not
        // split it further. Markup and UTF-8 are kept as the server printed them.
        QTest::newRow("ReHLDS users: colons, markup and UTF-8 in names")
            << one("real-engines/rehlds-users-4clients-1") << users
            << QList<PlayerRow>{{.userId = 10, .name = "Eve", .uniqueId = "STEAM_ID_LAN"},
                                {.userId = 11, .name = "Zed : the : Great", .uniqueId = "STEAM_ID_LAN"},
                                {.userId = 12, .name = "<b>Bold</b> ＆ Co", .uniqueId = "STEAM_ID_LAN"},
                                {.userId = 13, .name = "Ümlaut Ärger", .uniqueId = "STEAM_ID_LAN"}}
            << QList<QByteArray>{"Eve", "Zed : the : Great", "<b>Bold</b> ＆ Co", "Ümlaut Ärger"};

        // Times are written as minutes and seconds to match the table: 11:07 is 11 * 60 + 7 = 667
        // seconds.
        QTest::newRow("status of the practice layout: frags, times, pings, addresses")
            << one("status-3") << status
            << QList<PlayerRow>{{.userId = 3,
                                 .slot = 1,
                                 .name = "Alpha",
                                 .uniqueId = "417",
                                 .score = 3,
                                 .secondsConnected = 11 * 60 + 7,
                                 .ping = 21,
                                 .loss = 0,
                                 .address = "127.0.0.1:27005"},
                                {.userId = 5,
                                 .slot = 2,
                                 .name = "Bravo",
                                 .uniqueId = "230",
                                 .score = 6,
                                 .secondsConnected = 12 * 60 + 14,
                                 .ping = 22,
                                 .loss = 0,
                                 .address = "127.0.0.1:27005"},
                                {.userId = 12,
                                 .slot = 3,
                                 .name = "Charlie",
                                 .uniqueId = "318",
                                 .score = 9,
                                 .secondsConnected = 13 * 60 + 21,
                                 .ping = 23,
                                 .loss = 0,
                                 .address = "127.0.0.1:27005"}}
            << QList<QByteArray>{"Alpha", "Bravo", "Charlie"};
        // In these captures a bot's slot equals its user id, so one argument sets both. Ping and
        // loss are given as 0, not left unset, while the address stays empty.
        const auto rehldsBot = [](int id, const QByteArray &name, int seconds) {
            return PlayerRow{.userId = id,
                             .slot = id,
                             .name = name,
                             .uniqueId = "BOT",
                             .score = 0,
                             .secondsConnected = seconds,
                             .ping = 0,
                             .loss = 0,
                             .bot = true};
        };
        QTest::newRow("ReHLDS status: bots, no address")
            << one("real-engines/rehlds-status-1") << status
            << QList<PlayerRow>{rehldsBot(1, "Alice", 16), rehldsBot(2, "Bob", 16), rehldsBot(3, "Carol", 16)}
            << QList<QByteArray>{"Alice", "Bob", "Carol"};
        // The same three bots as in the row before, ten seconds later, with the columns set apart
        // by tabs. The format is expected to be the same Status.
        QTest::newRow("ReHLDS stat: the table with tabs")
            << one("real-engines/rehlds-stat-1") << status
            << QList<PlayerRow>{rehldsBot(1, "Alice", 26), rehldsBot(2, "Bob", 26), rehldsBot(3, "Carol", 26)}
            << QList<QByteArray>{"Alice", "Bob", "Carol"};
        // One row runs over the end of a datagram, so the parts have to be put together before the
        // text is split into lines. Otherwise that bot would be lost or read as two broken rows.
        QTest::newRow("ReHLDS status in three datagrams, a row broken between two")
            << Fixtures({"real-engines/rehlds32-status-1.bin", "real-engines/rehlds32-status-2.bin",
                         "real-engines/rehlds32-status-3.bin"})
            << status << LongNamedBots() << NamesOf(LongNamedBots());

        // Has no user id or unique id, as this layout prints neither. The state takes the place of
        // the ping, so the ping stays unset instead of being 0.
        const auto xashBot = [](int slot, const QByteArray &name) {
            return PlayerRow{.slot = slot, .name = name, .score = 0, .address = "0.0.0.0", .state = "Bot", .bot = true};
        };
        QStringList xashDatagrams;
        for (int i = 1; i <= 8; ++i)
            xashDatagrams.append(QStringLiteral("real-engines/status-4bots-%1.bin").arg(i));
        QTest::newRow("Xash3D status: bots, one line a datagram, markup and a colon in a name")
            << Fixtures(xashDatagrams) << xash
            << QList<PlayerRow>{xashBot(0, "Alice"), xashBot(1, "Bob"), xashBot(2, "Carol"),
                                xashBot(3, "Dave:the<b>Destroyer_of_all_wor")}
            << QList<QByteArray>{"Alice", "Bob", "Carol", "Dave:the<b>Destroyer_of_all_wor"};

        QStringList connecting;
        for (int i = 1; i <= 7; ++i)
            connecting.append(QStringLiteral("real-engines/2027-01/xash-status-connecting-utf8-colour/%1.bin")
                                  .arg(i, 3, 10, QLatin1Char('0')));
        // These clients have an address and a state but no ping. The state is what keeps them out
        // of the counted names.
        const auto connectingRow = [](int slot, const QByteArray &name) {
            return PlayerRow{.slot = slot, .name = name, .score = 0, .address = "127.0.0.3", .state = "Connect"};
        };
        QTest::newRow("Xash3D status: clients still connecting, a UTF-8 name, colour codes, markup (real capture)")
            << Fixtures(connecting) << xash
            << QList<PlayerRow>{connectingRow(0, "Zo\xC3\xAB \xC3\x9Cnal \xE6\x9D\x8E"), connectingRow(1, "RedName"),
                                connectingRow(2, "<i>x</i>&amp;")}
            << QList<QByteArray>{};

        // SourceTV is marked as a bot and has no slot, yet it is among the counted names:
        // CountsAsPlayer does not leave bots out.
        QTest::newRow("Global Offensive status: SourceTV as a bot, a human with a slot")
            << text("csgo-status-gotv") << source
            << QList<PlayerRow>{{.userId = 45,
                                 .name = "SourceTV - www.hiperz.com",
                                 .uniqueId = "BOT",
                                 .state = "active",
                                 .bot = true},
                                {.userId = 46,
                                 .slot = 2,
                                 .name = "testing acc",
                                 .uniqueId = "STEAM_1:1:15805829",
                                 .secondsConnected = 39 * 60 + 44,
                                 .ping = 40,
                                 .loss = 0,
                                 .address = "203.0.113.251:17832",
                                 .state = "active"}}
            << QList<QByteArray>{"SourceTV - www.hiperz.com", "testing acc"};
        // With the rate column missing, the address directly follows the state, so it cannot be
        // found by a fixed column number. Neither row has a slot, and a bar with a number inside a
        // name stays part of it.
        QTest::newRow("CS:S status: no rate before the address")
            << text("css-status-rows") << source
            << QList<PlayerRow>{{.userId = 2,
                                 .name = "HighMinus Gaming TV| 27045",
                                 .uniqueId = "BOT",
                                 .state = "active",
                                 .bot = true},
                                {.userId = 62,
                                 .name = "Mutix",
                                 .uniqueId = "STEAM_0:0:7390944",
                                 .secondsConnected = 29 * 60 + 8,
                                 .ping = 85,
                                 .loss = 0,
                                 .address = "198.51.100.213:27005",
                                 .state = "active"}}
            << QList<QByteArray>{"HighMinus Gaming TV| 27045", "Mutix"};
        // In this capture the slot is one less than the user id, and the time is the same for
        // everyone. The address is not set because the client's own view of status does not print
        // it.
        const auto csgoClient = [](int id, const QByteArray &name, const QByteArray &uniqueId, int ping, int loss,
                                   const QByteArray &state) {
            return PlayerRow{.userId = id,
                             .slot = id - 1,
                             .name = name,
                             .uniqueId = uniqueId,
                             .secondsConnected = 32,
                             .ping = ping,
                             .loss = loss,
                             .state = state};
        };
        // Ten rows are read and nine counted: the client in the state "spawning" is left out. A
        // high loss, such as 81, does not stop a client from counting.
        QTest::newRow("Global Offensive status as a client prints it: no address, one spawning")
            << text("csgo-client-status-spawning") << source
            << QList<PlayerRow>{csgoClient(3, "t0mN", "STEAM_1:1:102541464", 49, 0, "active"),
                                csgoClient(4, "Irrer Ire", "STEAM_1:1:119657098", 35, 0, "active"),
                                csgoClient(7, "Gosht", "STEAM_1:1:20096452", 50, 0, "active"),
                                csgoClient(8, "lebowski", "STEAM_1:1:37795195", 50, 0, "active"),
                                csgoClient(9, "X | knoCtXez", "STEAM_1:1:15393478", 48, 0, "active"),
                                csgoClient(10, "Kata Strophe", "STEAM_1:1:510302464", 64, 0, "active"),
                                csgoClient(11, "justtsude", "STEAM_1:0:627977591", 88, 56, "spawning"),
                                csgoClient(12, "likimarO⓽★✰✯☆✩", "STEAM_1:0:150702462", 118, 0, "active"),
                                csgoClient(13, "HNS", "STEAM_1:0:51867633", 66, 81, "active"),
                                csgoClient(14, "Ονομα Επωνυμο", "STEAM_1:0:80213994", 116, 0, "active")}
            << QList<QByteArray>{"t0mN",         "Irrer Ire",      "Gosht", "lebowski",     "X | knoCtXez",
                                 "Kata Strophe", "likimarO⓽★✰✯☆✩", "HNS",   "Ονομα Επωνυμο"};

        // CS2 gives a bot no time, unique id or address. Ping and loss are there as 0.
        const auto cs2Bot = [](int id, const QByteArray &name) {
            return PlayerRow{.userId = id, .name = name, .ping = 0, .loss = 0, .state = "active", .bot = true};
        };
        // Free slots stay in the rows at the places where the server printed them, so the ten rows
        // hold six free ones. The four others are counted.
        QTest::newRow("CS2 status: free slots among a human and bots")
            << text("cs2-status-nochan-bots") << cs2
            << QList<PlayerRow>{FreeCs2Slot(),
                                FreeCs2Slot(),
                                {.userId = 2,
                                 .name = "Nickname",
                                 .secondsConnected = 40,
                                 .ping = 0,
                                 .loss = 0,
                                 .address = "127.0.0.1:65498",
                                 .state = "active"},
                                FreeCs2Slot(),
                                FreeCs2Slot(),
                                cs2Bot(14, "Aspirant"),
                                cs2Bot(15, "Rex"),
                                FreeCs2Slot(),
                                cs2Bot(24, "Cavalry"),
                                FreeCs2Slot()}
            << QList<QByteArray>{"Nickname", "Aspirant", "Rex", "Cavalry"};
        QTest::newRow("CS2 status of an empty server: the header padded, one free slot")
            << text("cs2-status-empty") << cs2 << QList<PlayerRow>{FreeCs2Slot()} << QList<QByteArray>{};

        // The line with one colon has no unique id and gives no row, and neither do the header and
        // the closing count. Blanks around a name are trimmed, the two inside it are kept, and the
        // unique id BOT alone is enough to mark a bot.
        QTest::newRow("users: long ids, spaces around a name, a line without a unique id")
            << QList<QByteArray>{"userid : uniqueid : name\n"
                                 "------ : ---------: ----\n"
                                 "  1234 : STEAM_0:1:2 :   Big  Bob  \n"
                                 "     3 : Alpha\n"
                                 " 56789 : BOT : Bravo\n"
                                 "2 users\n"}
            << users
            << QList<PlayerRow>{{.userId = 1234, .name = "Big  Bob", .uniqueId = "STEAM_0:1:2"},
                                {.userId = 56789, .name = "Bravo", .uniqueId = "BOT", .bot = true}}
            << QList<QByteArray>{"Big  Bob", "Bravo"};
        // The proxy prints two words where the frags would be, so its score stays unset and the
        // columns after them must still be found. 1:02:03 is 3600 + 2 * 60 + 3 = 3723 seconds. The
        // second name ends at the last quote before the user id, not at the first one met.
        QTest::newRow("GoldSrc status: an HLTV proxy in place of frags, hours, negative frags, quotes in a name")
            << QList<QByteArray>{"#      name userid uniqueid frag time ping loss adr\n"
                                 "# 1 \"HLTV Proxy\" 4 HLTV hltv:2/128 delay:30  1:02:03    5    0 10.0.0.9:27020\n"
                                 "# 2 \"Big \"Q\" Bob\" 5 STEAM_0:1:2  -3 00:09   20    1 10.0.0.2:27005\n"
                                 "2 users\n"}
            << status
            << QList<PlayerRow>{{.userId = 4,
                                 .slot = 1,
                                 .name = "HLTV Proxy",
                                 .uniqueId = "HLTV",
                                 .secondsConnected = 3723,
                                 .ping = 5,
                                 .loss = 0,
                                 .address = "10.0.0.9:27020"},
                                {.userId = 5,
                                 .slot = 2,
                                 .name = "Big \"Q\" Bob",
                                 .uniqueId = "STEAM_0:1:2",
                                 .score = -3,
                                 .secondsConnected = 9,
                                 .ping = 20,
                                 .loss = 1,
                                 .address = "10.0.0.2:27005"}}
            << QList<QByteArray>{"HLTV Proxy", "Big \"Q\" Bob"};
        // The last ping is too large for an int and is left unset, but the row is kept. As it has
        // no state either, that client still counts; the three with Connect, Spawning or Zombie do
        // not.
        QTest::newRow("Xash3D status: a ping in place of the state, clients not in the game, a ping past any")
            << QList<QByteArray>{"map: tiny\n"
                                 "# score ping dev  lastmsg qport useragent\t\tname\t\taddress\n"
                                 " 0     3       45    m 0.01000 27005 0.21 (linux-amd64 1)\t     Ann\t10.0.0.2\n"
                                 " 1    -1 Connect     n/a 0.20000 27005 0.21 (linux 1)\t     Ben\t10.0.0.3\n"
                                 " 2     0 Spawning    n/a 0.20000 27005 0.21 (linux 1)\t     Cid\t10.0.0.4\n"
                                 " 3     0 Zombie      n/a 9.20000 27005 0.21 (linux 1)\t     Dan\t10.0.0.5\n"
                                 " 4     0 99999999999 m 0.01000 27005 0.21 (linux 1)\t     Eve\t10.0.0.6\n"}
            << xash
            << QList<PlayerRow>{{.slot = 0, .name = "Ann", .score = 3, .ping = 45, .address = "10.0.0.2"},
                                {.slot = 1, .name = "Ben", .score = -1, .address = "10.0.0.3", .state = "Connect"},
                                {.slot = 2, .name = "Cid", .score = 0, .address = "10.0.0.4", .state = "Spawning"},
                                {.slot = 3, .name = "Dan", .score = 0, .address = "10.0.0.5", .state = "Zombie"},
                                {.slot = 4, .name = "Eve", .score = 0, .address = "10.0.0.6"}}
            << QList<QByteArray>{"Ann", "Eve"};
        // Names here have no quotes and can touch their neighbours, as in "ConnectLate", so they
        // have to be cut by width. The longest one fills its 24 characters and is expected to end
        // at "ch". Address and port are two columns that the row joins with a colon.
        QTest::newRow("older Xash3D status: padded names, the address beside its port")
            << QList<QByteArray>{"map: de_inferno\n"
                                 "num score ping    name            lastmsg address               port \n"
                                 "--- ----- ------- --------------- ------- --------------------- ------\n" +
                                 OldXashRow(0, 5, "     45 ", "Player One") + OldXashRow(1, -2, "Bot   ", "Ivan") +
                                 OldXashRow(2, 0, "Connect", "Late") + OldXashRow(3, 0, "Zombie ", "Gone") +
                                 OldXashRow(4, 0, "      9 ", "A name longer than 24 characters")}
            << int(ListFormat::OldXashStatus)
            << QList<PlayerRow>{{.slot = 0, .name = "Player One", .score = 5, .ping = 45, .address = "10.0.0.2:27005"},
                                {.slot = 1,
                                 .name = "Ivan",
                                 .score = -2,
                                 .address = "10.0.0.3:27005",
                                 .state = "Bot",
                                 .bot = true},
                                {.slot = 2,
                                 .name = "Late",
                                 .score = 0,
                                 .address = "10.0.0.4:27005",
                                 .state = "Connect"},
                                {.slot = 3, .name = "Gone", .score = 0, .address = "10.0.0.5:27005", .state = "Zombie"},
                                {.slot = 4,
                                 .name = "A name longer than 24 ch",
                                 .score = 0,
                                 .ping = 9,
                                 .address = "10.0.0.6:27005"}}
            << QList<QByteArray>{"Player One", "Ivan", "A name longer than 24 ch"};
        // Two numbers before the name are the user id and the slot; a single one, as on the bot's
        // line, is the user id. The garbled time leaves time, ping and loss unset, while the state
        // and address after them are still read. The connecting client is a row but is not
        // counted.
        QTest::newRow("Source status: quotes in a name, hours, a client still connecting, a bot, a garbled time")
            << QList<QByteArray>{"# userid name uniqueid connected ping loss state rate adr\n"
                                 "#  2 1 \"Big \"Q\" Bob\" STEAM_1:0:1000 1:02:03 20 0 active 786432 10.0.0.2:27005\n"
                                 "#  3 2 \"Late\" STEAM_1:0:1001 00:01 60 0 connecting 786432 10.0.0.3:27005\n"
                                 "#  4 \"Bot Name\" BOT active 64\n"
                                 "#  5 3 \"Garbled\" STEAM_1:0:1002 ?\x01:12 20 0 active 786432 10.0.0.4:27005\n"
                                 "#end\n"}
            << source
            << QList<PlayerRow>{{.userId = 2,
                                 .slot = 1,
                                 .name = "Big \"Q\" Bob",
                                 .uniqueId = "STEAM_1:0:1000",
                                 .secondsConnected = 3723,
                                 .ping = 20,
                                 .loss = 0,
                                 .address = "10.0.0.2:27005",
                                 .state = "active"},
                                {.userId = 3,
                                 .slot = 2,
                                 .name = "Late",
                                 .uniqueId = "STEAM_1:0:1001",
                                 .secondsConnected = 1,
                                 .ping = 60,
                                 .loss = 0,
                                 .address = "10.0.0.3:27005",
                                 .state = "connecting"},
                                {.userId = 4, .name = "Bot Name", .uniqueId = "BOT", .state = "active", .bot = true},
                                {.userId = 5,
                                 .slot = 3,
                                 .name = "Garbled",
                                 .uniqueId = "STEAM_1:0:1002",
                                 .address = "10.0.0.4:27005",
                                 .state = "active"}}
            << QList<QByteArray>{"Big \"Q\" Bob", "Bot Name", "Garbled"};
        // The name comes last, in single quotes, so it runs to the final quote and may hold an
        // apostrophe. The word BOT stands in the time column and marks the bot. The line without
        // an id gives no row, and just the two active clients are counted.
        QTest::newRow("CS2 status: quotes and spaces in a name, clients still connecting and spawning")
            << QList<QByteArray>{"---------players--------\n"
                                 "  id     time ping loss      state   rate adr name\n"
                                 "    2    00:48   29    0     active 786432 127.0.0.1:27005 'Cas O'Hara'\n"
                                 "    3    00:05   41    1 connecting 786432 127.0.0.1:27006 'Late'\n"
                                 "    4    00:13    0    0   spawning 786432 127.0.0.1:27007 'Later'\n"
                                 "    5      BOT    0    0     active      0 'Rock'\n"
                                 "   'no id before the name' active\n"
                                 "#end\n"}
            << cs2
            << QList<PlayerRow>{{.userId = 2,
                                 .name = "Cas O'Hara",
                                 .secondsConnected = 48,
                                 .ping = 29,
                                 .loss = 0,
                                 .address = "127.0.0.1:27005",
                                 .state = "active"},
                                {.userId = 3,
                                 .name = "Late",
                                 .secondsConnected = 5,
                                 .ping = 41,
                                 .loss = 1,
                                 .address = "127.0.0.1:27006",
                                 .state = "connecting"},
                                {.userId = 4,
                                 .name = "Later",
                                 .secondsConnected = 13,
                                 .ping = 0,
                                 .loss = 0,
                                 .address = "127.0.0.1:27007",
                                 .state = "spawning"},
                                cs2Bot(5, "Rock")}
            << QList<QByteArray>{"Cas O'Hara", "Rock"};
    }
    void readsTheRows()
    {
        QFETCH(QList<QByteArray>, received);
        QFETCH(int, format);
        QFETCH(QList<PlayerRow>, rows);
        QFETCH(QList<QByteArray>, counted);

        const PlayerTable table = ReadPlayerTable(Reply(received));
        // The format comes first because QCOMPARE ends the test at the first mismatch: a layout
        // taken for another explains wrong rows better than the rows do.
        QCOMPARE(int(table.format), format);
        QCOMPARE(table.rows, rows);
        // A reply that holds a table must not also be taken for the server's answer to a command
        // it does not know.
        QVERIFY(!table.unknownCommand);
        QList<PlayerRow> players;
        // copy_if keeps table order, which the expected names rely on. The format is passed along
        // with each row, since the layouts word their states differently.
        std::copy_if(table.rows.begin(), table.rows.end(), std::back_inserter(players),
                     [&table](const PlayerRow &row) { return CountsAsPlayer(table.format, row); });
        QCOMPARE(NamesOf(players), counted);
    }
};

// Runs without any application object: the test handles text in memory and needs no event loop.
QTEST_APPLESS_MAIN(TestPlayerTable)
#include "test_playertable.moc"
