#include "fixtures.h"
#include "playerlist.h"
#include "protocol.h"

#include <QtTest>

namespace {

const QByteArray Prefix(4, '\xFF');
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
    return Prefix + "print\n" + text + '\0' + '\0';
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

const QByteArray NineJoiners("<br><br><br><br><br><br><br><br><br>");

} // namespace

class TestPlayerList : public QObject
{
    Q_OBJECT

private slots:
    void extractsTheFirstTenNames_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("continuation");

        QTest::newRow("three players") << Fixture(QStringLiteral("users-3.bin"))
                                       << QByteArray("Alpha<br>Bravo<br>Charlie<br><br><br><br><br><br><br>") << false;
        QTest::newRow("ten players with Steam ids")
            << Fixture(QStringLiteral("users-10.bin"))
            << Body({"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India", "Juliett"})
            << false;
        QTest::newRow("twelve players: the first ten")
            << Fixture(QStringLiteral("users-12.bin")) << Body(Numbered("Player ", 1, 10)) << false;
        QTest::newRow("thirty-two players, three-digit ids")
            << Fixture(QStringLiteral("users-32.bin")) << Body(Numbered("Cadet_", 0, 10, 2)) << false;
        QTest::newRow("nobody connected") << Fixture(QStringLiteral("users-0.bin")) << NineJoiners << false;

        QTest::newRow("long list, first datagram") << Fixture(QStringLiteral("users-32long.bin"))
                                                   << Body(Numbered("Long Name Player Number ", 0, 10, 2)) << false;
        QTest::newRow("long list, later datagram") << Fixture(QStringLiteral("users-32long-1.bin"))
                                                   << Body(Numbered("Long Name Player Number ", 24, 8, 2)) << true;
        QTest::newRow("later datagram with one player")
            << LetterReply(PlayerLines({{331, "STEAM_0:1:9", "Zed"}}) + "32 users\n") << Body({"Zed"}) << true;

        const QList<Player> three = {{3, "417", "Alpha"}, {5, "230", "Bravo"}, {12, "318", "Charlie"}};
        QTest::newRow("print header style")
            << PrintReply(UsersText(three)) << Body({"Alpha", "Bravo", "Charlie"}) << false;
        QTest::newRow("print header style, later datagram")
            << PrintReply(PlayerLines({{40, "BOT", "Yankee"}, {41, "BOT", "Zulu"}}) + "41 users\n")
            << Body({"Yankee", "Zulu"}) << true;
        QTest::newRow("server's own CR LF line ends") << LetterReply(QByteArray(UsersText(three)).replace("\n", "\r\n"))
                                                      << Body({"Alpha", "Bravo", "Charlie"}) << false;

        QTest::newRow("names holding colons")
            << LetterReply(UsersText({{2, "BOT", "Mr: Smith"}, {3, "BOT", "a : b : c"}, {4, "BOT", "Bravo"}}))
            << Body({"Mr: Smith", "a : b : c", "Bravo"}) << false;
        QTest::newRow("markup in names is escaped")
            << LetterReply(UsersText({{2, "BOT", "<script>alert(1)</script>"},
                                      {3, "BOT", "Tom & Jerry"},
                                      {4, "BOT", "<b>bold</b> &amp;"}}))
            << Body({"&lt;script&gt;alert(1)&lt;/script&gt;", "Tom &amp; Jerry", "&lt;b&gt;bold&lt;/b&gt; &amp;amp;"})
            << false;
        QTest::newRow("Windows-1252 letters")
            << LetterReply(UsersText({{2, "BOT", "Jos\xE9"}, {3, "BOT", "\x80uro"}, {4, "BOT", "\xFFvette"}}))
            << Body({"Jos\xE9", "\x80uro", "\xFFvette"}) << false;
        QTest::newRow("four- and five-digit user ids")
            << LetterReply(UsersText({{1234, "STEAM_0:0:1", "Alpha"}, {56789, "STEAM_0:1:2", "Bravo"}}))
            << Body({"Alpha", "Bravo"}) << false;
        QTest::newRow("spaces around a name go, inside it stay")
            << LetterReply(UsersText({{2, "BOT", "  Big  Bob  "}, {3, "BOT", "Ann"}})) << Body({"Big  Bob", "Ann"})
            << false;
        QTest::newRow("short names stay whole")
            << LetterReply(UsersText({{2, "BOT", "A"}, {3, "BOT", "Bo"}, {4, "BOT", "Cid"}}))
            << Body({"A", "Bo", "Cid"}) << false;
        QTest::newRow("an empty name keeps its place")
            << LetterReply(UsersText({{2, "BOT", ""}, {3, "BOT", "Bravo"}})) << Body({"", "Bravo"}) << false;
        QTest::newRow("last line without line feed: NUL bytes dropped")
            << LetterReply(ListHead + "     2 : BOT : Alpha") << Body({"Alpha"}) << false;
        QTest::newRow("a line without a unique id is no player")
            << LetterReply(ListHead + "     2 : Alpha\n     3 : BOT : Bravo\n2 users\n") << Body({"Bravo"}) << false;

        QTest::newRow("challenge reply") << Fixture(QStringLiteral("challenge-reply.bin")) << NineJoiners << false;
        QTest::newRow("empty answer") << Fixture(QStringLiteral("empty-result.bin")) << NineJoiners << false;
        QTest::newRow("bad password") << Fixture(QStringLiteral("bad-password.bin")) << NineJoiners << false;
        QTest::newRow("status reply") << Fixture(QStringLiteral("status-3.bin")) << NineJoiners << false;
        QTest::newRow("empty datagram") << QByteArray() << NineJoiners << false;
    }
    void extractsTheFirstTenNames()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QByteArray, body);
        QFETCH(bool, continuation);

        RconSession session;
        const QByteArray cleaned = CleanReplyText(session, datagram);
        const PlayerList list = ReadPlayerList(cleaned);
        QCOMPARE(list.body, body);
        QCOMPARE(list.continuation, continuation);
        QCOMPARE(ExtractPlayerList(cleaned), body);
    }

    // A refusal is told from a list, so it never passes for an empty server; the count is the
    // server's own where it gives one.
    void tellsARefusalFromAList_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QByteArray>("refusal"); // empty: none
        QTest::addColumn<int>("players");
        const auto fixture = [](const char *name) { return Fixture(QString::fromLatin1(name)); };
        QTest::newRow("wrong password") << fixture("bad-password.bin") << QByteArray("Bad rcon_password.") << 0;
        QTest::newRow("no password set") << fixture("no-password-set.bin")
                                         << QByteArray("Bad rcon_password. No password set for this server.") << 0;
        QTest::newRow("banned") << fixture("banned.bin") << QByteArray("You have been banned from this server.") << 0;
        QTest::newRow("stale challenge, a reject datagram")
            << fixture("bad-challenge.bin") << QByteArray("Bad challenge.") << 0;
        QTest::newRow("wrong password, print header")
            << PrintReply("Bad rcon_password.\n") << QByteArray("Bad rcon_password.") << 0;
        QTest::newRow("any reject datagram") << Prefix + "9Go away.\n" + '\0' << QByteArray("Go away.") << 0;
        QTest::newRow("nobody playing") << fixture("users-0.bin") << QByteArray() << 0;
        QTest::newRow("three playing") << fixture("users-3.bin") << QByteArray() << 3;
        QTest::newRow("32 playing") << fixture("users-32.bin") << QByteArray() << 32;
        QTest::newRow("a name that reads like a refusal")
            << LetterReply(ListHead + PlayerLines({{2, "1", "Bad challenge"}}) + "1 users\n") << QByteArray() << 1;
        QTest::newRow("the challenge reply") << fixture("challenge-reply.bin") << QByteArray() << 0;
        QTest::newRow("an unknown command") << fixture("unknown-command.bin") << QByteArray() << 0;
    }
    void tellsARefusalFromAList()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QByteArray, refusal);
        QFETCH(int, players);
        RconSession session;
        const PlayerList list = ReadPlayerList(CleanReplyText(session, datagram));
        QCOMPARE(list.refusal.value_or(QByteArray()), refusal);
        QCOMPARE(list.players, players);
    }
};

QTEST_APPLESS_MAIN(TestPlayerList)
#include "test_playerlist.moc"
