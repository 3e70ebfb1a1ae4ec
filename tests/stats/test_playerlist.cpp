#include "datagrams.h"
#include "fixtures.h"
#include "playerlist.h"

#include <QtTest>

#include <algorithm>

namespace {

const QByteArray Prefix(4, '\xFF');
const QByteArray SplitPrefix("\xFE\xFF\xFF\xFF", 4);
const QByteArray ListHead("userid : uniqueid : name\n------ : ---------: ----\n");

struct Player {
    int id;
    QByteArray uniqueId;
    QByteArray name;
};

// Player lines as a server prints them: the user id right-aligned in six places.
QByteArray PlayerLines(const QList<Player> &players)
{
    QByteArray lines;
    for (const Player &player : players)
        lines +=
            QByteArray::number(player.id).rightJustified(6, ' ') + " : " + player.uniqueId + " : " + player.name + '\n';
    return lines;
}

QByteArray UsersText(const QList<Player> &players)
{
    return ListHead + PlayerLines(players) + QByteArray::number(players.size()) + " users\n";
}

// A print reply in the usual style (prefix and the letter l) and in the "print" LF style.
QByteArray LetterReply(const QByteArray &text)
{
    return Prefix + 'l' + text + '\0' + '\0';
}
QByteArray PrintReply(const QByteArray &text)
{
    return Prefix + "print\n" + text;
}

// The ten fields of the page, empty ones included, joined as the page shows them.
QByteArray Body(const QList<QByteArray> &names)
{
    QList<QByteArray> fields = names;
    fields.resize(10);
    return fields.join("<br>");
}

QList<QByteArray> Numbered(const QByteArray &stem, int first, int count, int width = 0)
{
    QList<QByteArray> names;
    for (int i = first; i < first + count; ++i)
        names.append(stem + QByteArray::number(i).rightJustified(width, '0'));
    return names;
}

QList<QByteArray> Fixtures(const QStringList &names)
{
    QList<QByteArray> datagrams;
    for (const QString &name : names)
        datagrams.append(Fixture(name + QStringLiteral(".bin")));
    return datagrams;
}

// The text of one reply a Source-engine server sent, from tests/fixtures/source-engines/.
QList<QByteArray> TcpText(const QString &name)
{
    return {Fixture(QStringLiteral("source-engines/%1.txt").arg(name))};
}

// The whole replies of what a row's server sent. A TCP session (a Source server's) passes on each
// reply's text whole; datagrams begin FF FF FF FF (FE FF FF FF a split fragment) and are read as
// the programs read them.
QList<QByteArray> Replies(const QList<QByteArray> &received)
{
    const auto isDatagram = [](const QByteArray &bytes) {
        return bytes.startsWith(Prefix) || bytes.startsWith(SplitPrefix);
    };
    return std::any_of(received.begin(), received.end(), isDatagram) ? WholeReplies(received) : received;
}

QList<QByteArray> XashStatus()
{
    QStringList names;
    for (int i = 1; i <= 8; ++i)
        names.append(QStringLiteral("real-engines/status-4bots-%1").arg(i));
    return Fixtures(names);
}

// A row of older Xash3D's table, as its server prints it.
QByteArray OldXashRow(int slot, const QByteArray &state, const QByteArray &name)
{
    QByteArray row = QByteArray::number(slot).rightJustified(3, ' ') + ' ' + QByteArray("0").rightJustified(5, ' ') +
                     ' ' + state + name;
    if (name.size() < 24)
        row += QByteArray(24 - name.size(), ' ');
    return row + "0.05 127.0.0.1               27005\n";
}

QList<QByteArray> LongBotNames()
{
    QList<QByteArray> names = Numbered("Bot_Number_", 0, 10, 2);
    for (QByteArray &name : names)
        name += "_with_a_long_name";
    return names;
}

const QByteArray NineJoiners("<br><br><br><br><br><br><br><br><br>");

} // namespace

class TestPlayerList : public QObject
{
    Q_OBJECT

private slots:
    // Every list format a server may print, whole replies read from the datagrams or the TCP text
    // that bring them.
    void readsEveryListFormat_data()
    {
        QTest::addColumn<QList<QByteArray>>("received");
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("players");
        const auto users = int(ListFormat::Users);
        const auto status = int(ListFormat::Status);
        const auto one = [](const QString &name) { return Fixtures({name}); };

        QTest::newRow("users, three players") << one("users-3") << users << Body({"Alpha", "Bravo", "Charlie"}) << 3;
        QTest::newRow("users, ten players with Steam ids")
            << one("users-10") << users
            << Body({"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India", "Juliett"})
            << 10;
        QTest::newRow("users, twelve: the first ten shown, all counted")
            << one("users-12") << users << Body(Numbered("Player ", 1, 10)) << 12;
        QTest::newRow("users, three-digit ids") << one("users-32") << users << Body(Numbered("Cadet_", 0, 10, 2)) << 32;
        QTest::newRow("users, nobody connected") << one("users-0") << users << NineJoiners << 0;
        QTest::newRow("users in two datagrams, counted whole")
            << Fixtures({"users-32long", "users-32long-1"}) << users
            << Body(Numbered("Long Name Player Number ", 0, 10, 2)) << 32;
        QTest::newRow("ReHLDS users: colons, markup, a character outside the code page, UTF-8")
            << one("real-engines/rehlds-users-4clients-1") << users
            << Body({"Eve", "Zed : the : Great", "&lt;b&gt;Bold&lt;/b&gt; &#65286; Co", "&#220;mlaut &#196;rger"}) << 4;
        QTest::newRow("ReHLDS users, six long names") << one("real-engines/rehlds32-users-1") << users
                                                      << Body(Numbered("Long Name Real Client Number ", 0, 6, 2)) << 6;

        QTest::newRow("ReHLDS status, bots")
            << one("real-engines/rehlds-status-1") << status << Body({"Alice", "Bob", "Carol"}) << 3;
        QTest::newRow("ReHLDS status: a client still connecting is counted by the server, not listed")
            << one("real-engines/rehlds-status-1client-1") << status << Body({"Alice", "Bob", "Carol"}) << 3;
        // The server counts 26 users: six clients still connecting are not in its table.
        QTest::newRow("ReHLDS status in three datagrams, a line broken between two")
            << Fixtures({"real-engines/rehlds32-status-1", "real-engines/rehlds32-status-2",
                         "real-engines/rehlds32-status-3"})
            << status << Body(LongBotNames()) << 20;
        QTest::newRow("the status table with tabs")
            << one("real-engines/rehlds-stat-1") << status << Body({"Alice", "Bob", "Carol"}) << 3;
        QTest::newRow("status of the practice layout")
            << one("status-3") << status << Body({"Alpha", "Bravo", "Charlie"}) << 3;
        QTest::newRow("a name holding a quote")
            << QList<QByteArray>{LetterReply("#      name userid uniqueid frag time ping loss adr\n"
                                             "# 1 \"Big \"Q\" Bob\" 2 STEAM_0:1:2   3 01:02    20    0 10.0.0.2:27005\n"
                                             "1 users\n")}
            << status << Body({"Big \"Q\" Bob"}) << 1;

        QTest::newRow("Xash3D status, one line a datagram, colour codes and markup")
            << XashStatus() << int(ListFormat::XashStatus)
            << Body({"Alice", "Bob", "Carol", "Dave:the&lt;b&gt;Destroyer_of_all_wor"}) << 4;
        QTest::newRow("Xash3D status: only the players in the game")
            << QList<QByteArray>{PrintReply("map: tiny\n"),
                                 PrintReply("# score ping dev  lastmsg qport useragent\t\tname\t\taddress\n"),
                                 PrintReply(
                                     " 0     3       45    m 0.01000 27005 0.21 (linux-amd64 1)\t     Ann\t10.0.0.2\n"),
                                 PrintReply(
                                     " 1     0 Connect     n/a 0.20000 27005 0.21 (linux 1)\t     Ben\t10.0.0.3\n"),
                                 PrintReply(
                                     " 2     0 Spawning    n/a 0.20000 27005 0.21 (linux 1)\t     Cid\t10.0.0.4\n"),
                                 PrintReply(
                                     " 3     0 Zombie      n/a 9.20000 27005 0.21 (linux 1)\t     Dan\t10.0.0.5\n"),
                                 PrintReply(
                                     " 4     0 Bot       n/a 23.23019     0 n/a (n/a-n/a 0)\t^1Red^7Bot\t 0.0.0.0\n"),
                                 PrintReply("\n"),
                                 PrintReply("")}
            << int(ListFormat::XashStatus) << Body({"Ann", "RedBot"}) << 2;
        QTest::newRow("older Xash3D status")
            << QList<QByteArray>{PrintReply("map: de_inferno\n"
                                            "num score ping    name            lastmsg address               port \n"
                                            "--- ----- ------- --------------- ------- --------------------- ------\n" +
                                            OldXashRow(0, "     45 ", "Player One") + OldXashRow(1, "Bot   ", "Ivan") +
                                            OldXashRow(2, "Connect", "Late") + OldXashRow(3, "Zombie ", "Gone") +
                                            OldXashRow(4, "      7 ", "A_name_of_exactly_24_ch_") +
                                            OldXashRow(5, "      9 ", "A name longer than 24 characters") + "\n"),
                                 PrintReply("")}
            << int(ListFormat::OldXashStatus)
            << Body({"Player One", "Ivan", "A_name_of_exactly_24_ch_", "A name longer than 24 ch"}) << 4;

        const auto source = int(ListFormat::SourceStatus);
        const auto cs2 = int(ListFormat::Cs2Status);
        QTest::newRow("Global Offensive status: SourceTV, a human with a slot after the user id")
            << TcpText("csgo-status-gotv") << source << Body({"SourceTV - www.hiperz.com", "testing acc"}) << 2;
        QTest::newRow("CS:S status: no rate column")
            << TcpText("css-status-rows") << source << Body({"HighMinus Gaming TV| 27045", "Mutix"}) << 2;
        QTest::newRow("Global Offensive status as a client prints it: no address, UTF-8, one spawning")
            << TcpText("csgo-client-status-spawning") << source
            << Body({"t0mN", "Irrer Ire", "Gosht", "lebowski", "X | knoCtXez", "Kata Strophe",
                     "likimarO&#9469;&#9733;&#10032;&#10031;&#9734;&#10025;", "HNS",
                     "&#927;&#957;&#959;&#956;&#945; &#917;&#960;&#969;&#957;&#965;&#956;&#959;"})
            << 9;
        QTest::newRow("Source status: quotes in a name, a client still connecting")
            << QList<QByteArray>{"# userid name uniqueid connected ping loss state rate adr\n"
                                 "#  2 1 \"Big \"Q\" Bob\" STEAM_1:0:1000 00:12 20 0 active 786432 10.0.0.2:27005\n"
                                 "#  3 2 \"Late\" STEAM_1:0:1001 00:01 60 0 connecting 786432 10.0.0.3:27005\n"
                                 "#end\n"}
            << source << Body({"Big \"Q\" Bob"}) << 1;
        QTest::newRow("CS2 status: free slots among a human and bots")
            << TcpText("cs2-status-nochan-bots") << cs2 << Body({"Nickname", "Aspirant", "Rex", "Cavalry"}) << 4;
        QTest::newRow("CS2 status of an empty server: one free slot")
            << TcpText("cs2-status-empty") << cs2 << NineJoiners << 0;
        QTest::newRow("CS2 status: quotes and spaces in a name, clients still connecting and spawning")
            << QList<QByteArray>{"---------players--------\n"
                                 "  id     time ping loss      state   rate adr name\n"
                                 "    2    00:48   29    0     active 786432 127.0.0.1:27005 'Cas O'Hara'\n"
                                 "    3    00:05   41    0 connecting 786432 127.0.0.1:27006 'Late'\n"
                                 "    4    00:13    0    0   spawning 786432 127.0.0.1:27007 'Later'\n"
                                 "    5      BOT    0    0     active      0 'Rock'\n"
                                 "   'no id before the name' active\n"
                                 "#end\n"}
            << cs2 << Body({"Cas O'Hara", "Rock"}) << 2;

        const QList<Player> three = {{3, "417", "Alpha"}, {5, "230", "Bravo"}, {12, "318", "Charlie"}};
        QTest::newRow("users in the print header style")
            << QList<QByteArray>{PrintReply(UsersText(three))} << users << Body({"Alpha", "Bravo", "Charlie"}) << 3;
        QTest::newRow("server's own CR LF line ends")
            << QList<QByteArray>{LetterReply(QByteArray(UsersText(three)).replace("\n", "\r\n"))} << users
            << Body({"Alpha", "Bravo", "Charlie"}) << 3;
        QTest::newRow("markup in names is escaped")
            << QList<QByteArray>{LetterReply(UsersText({{2, "BOT", "<script>alert(1)</script>"},
                                                        {3, "BOT", "Tom & Jerry"},
                                                        {4, "BOT", "<b>bold</b> &amp;"}}))}
            << users
            << Body({"&lt;script&gt;alert(1)&lt;/script&gt;", "Tom &amp; Jerry", "&lt;b&gt;bold&lt;/b&gt; &amp;amp;"})
            << 3;
        // The page's bytes beyond ASCII would be read as a sign of its code page by a browser
        // left to guess it: every letter beyond ASCII goes as a reference.
        QTest::newRow("Windows-1252 letters as references")
            << QList<QByteArray>{LetterReply(
                   UsersText({{2, "BOT", "Jos\xE9"}, {3, "BOT", "\x80uro"}, {4, "BOT", "\xFFvette"}}))}
            << users << Body({"Jos&#233;", "&#8364;uro", "&#255;vette"}) << 3;
        QTest::newRow("control characters dropped")
            << QList<QByteArray>{LetterReply(UsersText({{2, "BOT", "A\x01\x02\x07\x08l"},
                                                        {3, "BOT", "\x0B\x0C\x1B[31mB\x7F"},
                                                        {4, "BOT", "C\rD"},
                                                        {5, "BOT",
                                                         "\x81\x9D"
                                                         "E\tF"},
                                                        {6, "BOT", "G\xC2\x85H"}}))}
            << users << Body({"Al", "[31mB", "CD", "EF", "GH"}) << 5;
        QTest::newRow("UTF-8 names as references")
            << QList<QByteArray>{LetterReply(UsersText({{2, "BOT", "Jos\xC3\xA9"},
                                                        {3, "BOT", "\xD0\x96\xD0\xB5\xD0\xBD\xD1\x8F"},
                                                        {4, "BOT", "\xF0\x9F\x98\x80!"}}))}
            << users << Body({"Jos&#233;", "&#1046;&#1077;&#1085;&#1103;", "&#128512;!"}) << 3;
        QTest::newRow("four- and five-digit user ids")
            << QList<QByteArray>{LetterReply(
                   UsersText({{1234, "STEAM_0:0:1", "Alpha"}, {56789, "STEAM_0:1:2", "Bravo"}}))}
            << users << Body({"Alpha", "Bravo"}) << 2;
        QTest::newRow("spaces around a name go, inside it stay")
            << QList<QByteArray>{LetterReply(UsersText({{2, "BOT", "  Big  Bob  "}, {3, "BOT", "Ann"}}))} << users
            << Body({"Big  Bob", "Ann"}) << 2;
        QTest::newRow("an empty name keeps its place")
            << QList<QByteArray>{LetterReply(UsersText({{2, "BOT", ""}, {3, "BOT", "Bravo"}}))} << users
            << Body({"", "Bravo"}) << 2;
        QTest::newRow("last line without line feed")
            << QList<QByteArray>{LetterReply(ListHead + "     2 : BOT : Alpha")} << users << Body({"Alpha"}) << 1;
        QTest::newRow("a line without a unique id is no player")
            << QList<QByteArray>{LetterReply(ListHead + "     2 : Alpha\n     3 : BOT : Bravo\n2 users\n")} << users
            << Body({"Bravo"}) << 1;
    }
    void readsEveryListFormat()
    {
        QFETCH(QList<QByteArray>, received);
        QFETCH(int, format);
        QFETCH(QByteArray, body);
        QFETCH(int, players);

        const QList<QByteArray> replies = Replies(received);
        QCOMPARE(replies.size(), 1);
        const PlayerList list = ReadPlayerList(replies.first());
        QCOMPARE(int(list.format), format);
        QCOMPARE(list.body, body);
        QCOMPARE(list.players, players);
        QVERIFY(!list.unknownCommand);
        QCOMPARE(ExtractPlayerList(replies.first()), body);
    }

    // What is not a list never passes for an empty server; a server that does not know the
    // command says so one way or another.
    void tellsWhatIsNoList_data()
    {
        QTest::addColumn<QList<QByteArray>>("received");
        QTest::addColumn<bool>("unknownCommand");
        QTest::addColumn<QByteArray>("firstLine");

        QTest::newRow("ReHLDS: the empty answer")
            << Fixtures({"real-engines/rehlds-unknown-1"}) << true << QByteArray();
        QTest::newRow("Xash3D: its warning and the end datagram")
            << Fixtures({"real-engines/xash-unknown-cmd-1", "real-engines/xash-unknown-cmd-2"}) << true
            << QByteArray("Warning: Unknown command \"nosuchcommand123\"");
        QTest::newRow("a server that echoes unknown commands")
            << Fixtures({"unknown-command"}) << true << QByteArray("Unknown command: frobnicate");
        QTest::newRow("Xash3D: the end datagram alone")
            << QList<QByteArray>{Prefix + "print\n"} << true << QByteArray();
        QTest::newRow("no server running")
            << QList<QByteArray>{Prefix + "print\n^3no server running.\n", Prefix + "print\n"} << false
            << QByteArray("no server running.");
        QTest::newRow("an echo") << Fixtures({"real-engines/rehlds-echo-hello-1"}) << false << QByteArray("hello");
        QTest::newRow("status without its table")
            << QList<QByteArray>{LetterReply("hostname:  Half-Life\nmap     :  tiny\n")} << false
            << QByteArray("hostname:  Half-Life");
        QTest::newRow("Source: its answer to users")
            << QList<QByteArray>{"Unknown command \"users\"\n"} << true << QByteArray("Unknown command \"users\"");
        QTest::newRow("CS2: its answer to users")
            << QList<QByteArray>{"Unknown command 'users'!\n"} << true << QByteArray("Unknown command 'users'!");
    }
    void tellsWhatIsNoList()
    {
        QFETCH(QList<QByteArray>, received);
        QFETCH(bool, unknownCommand);
        QFETCH(QByteArray, firstLine);
        const QList<QByteArray> replies = Replies(received);
        const QByteArray reply = replies.size() == 1 ? replies.first() : QByteArray();
        const PlayerList list = ReadPlayerList(reply);
        QCOMPARE(int(list.format), int(ListFormat::None));
        QCOMPARE(list.unknownCommand, unknownCommand);
        QCOMPARE(list.players, 0);
        QCOMPARE(list.body, NineJoiners);
        QCOMPARE(FirstLine(reply), firstLine);
    }
};

QTEST_APPLESS_MAIN(TestPlayerList)
#include "test_playerlist.moc"
