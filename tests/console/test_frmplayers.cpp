#include "consolecontroller.h"
#include "consoletest.h"
#include "fixtures.h"
#include "frmplayers.h"
#include "manualclock.h"
#include "practiceengine.h"
#include "practiceserver.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

Q_DECLARE_METATYPE(ServerStyle)
Q_DECLARE_METATYPE(ServerProtocol)

namespace {

const QByteArray Challenge = Prefix + "challenge rcon 12345\n" + '\0';

// A server's text as GoldSrc's print datagrams carry it, cut where the server would flush.
QList<QByteArray> PrintDatagrams(const QByteArray &text)
{
    QList<QByteArray> datagrams;
    for (const QByteArray &part : SplitIntoPrintTexts(text))
        datagrams.append(Prefix + 'l' + part + QByteArray(2, '\0'));
    return datagrams;
}

// The datagrams of one capture, numbered from 1, the number padded to the width given.
QList<QByteArray> Fixtures(const QString &pattern, int count, int width)
{
    QList<QByteArray> datagrams;
    for (int i = 1; i <= count; ++i)
        datagrams.append(Fixture(pattern.arg(i, width, 10, QLatin1Char('0'))));
    return datagrams;
}

// The rows the window shows for a table: name, user id and kind, as the user reads them.
QStringList ShownRows(const PlayerTable &table)
{
    QStringList rows;
    for (const PlayerRow &row : table.rows) {
        if (ShowsAsPlayer(row))
            rows.append(PlayerCellText(row, frmPlayers::ColName) + " | " + PlayerCellText(row, frmPlayers::ColUserId) +
                        " | " + PlayerCellText(row, frmPlayers::ColKind));
    }
    return rows;
}

QStringList WindowRows(QTableWidget *list)
{
    QStringList rows;
    for (int row = 0; row < list->rowCount(); ++row)
        rows.append(list->item(row, frmPlayers::ColName)->text());
    return rows;
}

} // namespace

class TestFrmPlayers : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_messages = std::make_unique<MessageRecorder>(); }
    void cleanup()
    {
        SetQuestionAnswer({});
        m_messages.reset();
    }

    // Each status a server sends, in the datagrams it comes in (a row cut between two of them,
    // one line a datagram), is read whole, once, and shown with its bots and relays marked and
    // CS2's free slots left out. A table without a last line of its own is read once the reply
    // has been quiet a moment.
    void readsEveryStatusWhole_data()
    {
        QTest::addColumn<QList<QByteArray>>("datagrams");
        QTest::addColumn<int>("endsAt"); // the datagram whose batch completes the table; -1: the quiet after them
        QTest::addColumn<QStringList>("rows");

        const auto text = [](const char *name) {
            return PrintDatagrams(Fixture(QStringLiteral("source-engines/") + QLatin1String(name) + ".txt"));
        };
        QStringList longBots;
        for (int slot = 1, number = 0; slot <= 26; ++slot) {
            if (slot < 8 || slot > 13)
                longBots.append(QStringLiteral("Bot_Number_%1_with_a_long_name | %2 | Bot")
                                    .arg(number++, 2, 10, QLatin1Char('0'))
                                    .arg(slot));
        }
        QTest::newRow("ReHLDS status in three datagrams")
            << QList<QByteArray>{Fixture(QStringLiteral("real-engines/rehlds32-status-1.bin")),
                                 Fixture(QStringLiteral("real-engines/rehlds32-status-2.bin")),
                                 Fixture(QStringLiteral("real-engines/rehlds32-status-3.bin"))}
            << 2 << longBots;
        QTest::newRow("ReHLDS users") << QList<QByteArray>{Fixture(
                                             QStringLiteral("real-engines/rehlds-users-4clients-1.bin"))}
                                      << 0
                                      << QStringList{"Eve | 10 | Player", "Zed : the : Great | 11 | Player",
                                                     QStringLiteral("<b>Bold</b> \uFF06 Co | 12 | Player"),
                                                     QStringLiteral("\u00DCmlaut \u00C4rger | 13 | Player")};
        QTest::newRow("Xash3D, one line a datagram")
            << Fixtures(QStringLiteral("real-engines/status-4bots-%1.bin"), 8, 1) << 6
            << QStringList{"Alice | slot 0 | Bot", "Bob | slot 1 | Bot", "Carol | slot 2 | Bot",
                           "Dave:the<b>Destroyer_of_all_wor | slot 3 | Bot"};
        QTest::newRow("Xash3D, clients still connecting, UTF-8 and colour codes")
            << Fixtures(QStringLiteral("real-engines/2027-01/xash-status-connecting-utf8-colour/%1.bin"), 7, 3) << 5
            << QStringList{QStringLiteral("Zo\u00EB \u00DCnal \u674E | slot 0 | Connect"), "RedName | slot 1 | Connect",
                           "<i>x</i>&amp; | slot 2 | Connect"};
        QTest::newRow("Global Offensive: SourceTV")
            << text("csgo-status-gotv") << 0
            << QStringList{"SourceTV - www.hiperz.com | 45 | SourceTV", "testing acc | 46 | Player"};
        // Its SourceTV has a name of its own, and so shows as the bot it is listed as.
        QTest::newRow("CS:S: no end line")
            << text("css-status-rows") << -1
            << QStringList{"HighMinus Gaming TV| 27045 | 2 | Bot", "Mutix | 62 | Player"};
        QTest::newRow("CS2: free slots left out")
            << text("cs2-status-nochan-bots") << 0
            << QStringList{"Nickname | 2 | Player", "Aspirant | 14 | Bot", "Rex | 15 | Bot", "Cavalry | 24 | Bot"};
    }
    void readsEveryStatusWhole()
    {
        QFETCH(QList<QByteArray>, datagrams);
        QFETCH(int, endsAt);
        QFETCH(QStringList, rows);
        ManualClock clock;
        ScriptedServer server;
        ConsoleController controller([] { return QByteArray("secret"); }, nullptr);
        QString log;
        connect(&controller, &ConsoleController::LogAppended, [&log](const QString &more) { log += more; });
        QList<PlayerTable> tables;
        connect(&controller, &ConsoleController::PlayerTableRead,
                [&tables](const PlayerTable &table) { tables.append(table); });
        controller.ReadPlayerTables(true);
        QCOMPARE(controller.Connect(QStringLiteral("127.0.0.1"), server.Port()), RemoteSession::OpenResult::Opened);
        QTRY_VERIFY(!server.Received.isEmpty());
        server.Reply(Challenge);
        QTRY_VERIFY(log.contains("challenge rcon 12345"));
        QCOMPARE(controller.SendOwn("status"), ConsoleController::SendAnswer::Sent);
        QTRY_COMPARE(server.Received.size(), 2);
        for (qsizetype i = 0; i < datagrams.size(); ++i) {
            const qsizetype shown = log.size();
            server.Reply(datagrams.at(i));
            // Each datagram a batch of its own; a split fragment shows with the rest of it, and
            // Xash3D's end datagram shows nothing.
            const bool showsText =
                !datagrams.at(i).startsWith("\xFE\xFF\xFF\xFF") && datagrams.at(i) != Prefix + "print\n";
            if (showsText)
                QTRY_VERIFY(log.size() > shown);
            else
                QTest::qWait(50);
            QCOMPARE(tables.size(), endsAt >= 0 && i >= endsAt ? 1 : 0);
        }
        if (endsAt < 0) {
            clock.Advance(ConsoleController::ReplyQuietMs);
            QCOMPARE(tables.size(), 1);
        }
        QCOMPARE(ShownRows(tables.value(0)), rows);
    }

    // Functions > Players... against the practice server of each engine: the player chosen is
    // kicked or banned with that engine's commands, each shown in the log as it goes, and is
    // gone from the table the window asks for next.
    void actsOnThePlayerChosen_data()
    {
        QTest::addColumn<ServerStyle>("style");
        QTest::addColumn<ServerProtocol>("protocol");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<QByteArray>>("commands");
        QTest::addColumn<QList<QByteArray>>("banned");

        using Bytes = QList<QByteArray>;
        QTest::newRow("GoldSrc kick") << ServerStyle::Rehlds << ServerProtocol::Udp << "cmdKick" << Bytes{"kick # 3"}
                                      << Bytes{};
        QTest::newRow("GoldSrc ban") << ServerStyle::Rehlds << ServerProtocol::Udp << "cmdBan"
                                     << Bytes{"banid 60 STEAM_0:1:1077 kick", "writeid"}
                                     << Bytes{"banid 60 STEAM_0:1:1077"};
        QTest::newRow("Xash3D kick by name")
            << ServerStyle::Xash << ServerProtocol::Udp << "cmdKick" << Bytes{"kick \"Bravo\""} << Bytes{};
        QTest::newRow("Source kick") << ServerStyle::Rehlds << ServerProtocol::Tcp << "cmdKick" << Bytes{"kickid 3"}
                                     << Bytes{};
        QTest::newRow("Source ban") << ServerStyle::Rehlds << ServerProtocol::Tcp << "cmdBan"
                                    << Bytes{"banid 60 3 kick", "writeid"} << Bytes{"banid 60 STEAM_1:1:1077"};
    }
    void actsOnThePlayerChosen()
    {
        QFETCH(ServerStyle, style);
        QFETCH(ServerProtocol, protocol);
        QFETCH(QString, button);
        QFETCH(QList<QByteArray>, commands);
        QFETCH(QList<QByteArray>, banned);
        PracticeServerOptions options{0, "secret", 3, false};
        options.style = style;
        options.protocol = protocol;
        options.bots = 1;
        PracticeServer server(options);
        QVERIFY(server.Start());
        ConsoleWindow console;
        console.ConnectTo(server.Port());
        // A GoldSrc session says nothing of its protocol: what is sent before it is known waits.
        if (protocol == ServerProtocol::Tcp)
            QTRY_VERIFY(console.Log().contains(" this session uses TCP."));

        console.Action("mnuPlayers")->trigger();
        auto *players = console.Window().findChild<frmPlayers *>("frmPlayers");
        QVERIFY(players);
        auto *list = players->findChild<QTableWidget *>("lstPlayers");
        QTRY_COMPARE(WindowRows(list).size(), 4);
        list->sortItems(frmPlayers::ColName);
        QCOMPARE(WindowRows(list), (QStringList{"Alice", "Alpha", "Bravo", "Charlie"}));
        list->selectRow(2);
        QStringList questions;
        SetQuestionAnswer([&questions](const QString &question) {
            questions.append(question);
            return true;
        });
        players->findChild<QPushButton *>(button)->click();

        QCOMPARE(questions.size(), 1);
        QVERIFY(questions.first().contains("Bravo"));
        QTRY_COMPARE(WindowRows(list), (QStringList{"Alice", "Alpha", "Charlie"}));
        const QList<QByteArray> accepted = server.AcceptedCommands();
        for (const QByteArray &command : commands) {
            QVERIFY(accepted.contains(command));
            QVERIFY(console.Log().contains("Sent from the players window: " + QString::fromLatin1(command) + "\n"));
        }
        QCOMPARE(server.Roster().bannedIds, banned);
        QCOMPARE(m_messages->Messages, QList<ShownMessage>{});
    }

    // Nothing goes without a yes; bots are only kicked; F5 asks again, and a table the console
    // reads by itself (a typed status, Auto-Status) fills the window too.
    void asksFirstAndKeepsToWhatEachRowAllows()
    {
        PracticeServerOptions options{0, "secret", 2, false};
        options.bots = 1;
        PracticeServer server(options);
        QVERIFY(server.Start());
        ConsoleWindow console;
        console.ConnectTo(server.Port());
        QTRY_VERIFY(console.Log().contains("challenge rcon "));
        console.Action("mnuPlayers")->trigger();
        auto *players = console.Window().findChild<frmPlayers *>("frmPlayers");
        auto *list = players->findChild<QTableWidget *>("lstPlayers");
        QTRY_COMPARE(WindowRows(list).size(), 3);
        list->sortItems(frmPlayers::ColName);

        SetQuestionAnswer([](const QString &) { return false; });
        list->selectRow(1); // Alpha
        players->findChild<QPushButton *>("cmdKick")->click();
        players->findChild<QPushButton *>("cmdBan")->click();
        QTest::qWait(100);
        QCOMPARE(server.AcceptedCommands(), (QList<QByteArray>{"status"}));

        list->selectRow(0); // Alice, a bot
        QVERIFY(players->findChild<QPushButton *>("cmdKick")->isEnabled());
        QVERIFY(!players->findChild<QPushButton *>("cmdBan")->isEnabled());
        QVERIFY(!players->findChild<QSpinBox *>("txtMinutes")->isEnabled());

        players->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(players));
        int tablesShown = 0;
        connect(list, &QTableWidget::itemSelectionChanged, [&tablesShown] { ++tablesShown; });
        QTest::keyClick(players, Qt::Key_F5);
        QTRY_COMPARE(server.AcceptedCommands().count("status"), 2);
        QTRY_VERIFY(tablesShown > 0); // emptied and filled again
        QVERIFY(!list->selectedItems().isEmpty());
        QCOMPARE(list->selectedItems().first()->text(), QStringLiteral("Alice")); // the selection kept
        server.SetPlayers(1);
        QTest::keyClicks(console.txtSend(), "status");
        QTest::keyClick(console.txtSend(), Qt::Key_Return);
        QTRY_COMPARE(WindowRows(list).size(), 2);
    }

    // A name that would close the quotes of Xash3D's kick by name is refused in words, and
    // nothing is sent; a ban by address still goes.
    void refusesANameThatWouldChangeTheCommand()
    {
        ScriptedServer server;
        ConsoleWindow console;
        console.ConnectTo(server.Port());
        QTRY_VERIFY(!server.Received.isEmpty());
        console.Action("mnuPlayers")->trigger();
        QTRY_VERIFY(server.Received.last().endsWith(" status"));
        server.Reply(Prefix + "print\nmap: de_dust2\n# score ping dev  lastmsg qport useragent\t\tname\t\taddress\n" +
                     " 0     0       20  n/a 0.01000 27005 n/a (n/a-n/a 0)\t Bob\"; quit\t127.0.0.1\n\n");
        auto *players = console.Window().findChild<frmPlayers *>("frmPlayers");
        auto *list = players->findChild<QTableWidget *>("lstPlayers");
        QTRY_COMPARE(WindowRows(list), QStringList{"Bob\"; quit"});
        list->selectRow(0);
        SetQuestionAnswer([](const QString &) { return true; });
        const qsizetype sent = server.Received.size();
        players->findChild<QPushButton *>("cmdKick")->click();
        QCOMPARE(m_messages->Messages.size(), 1);
        QVERIFY(m_messages->Messages.first().Text.contains("double quote"));
        QTest::qWait(100);
        QCOMPARE(server.Received.size(), sent);
        players->findChild<QPushButton *>("cmdBan")->click();
        QTRY_COMPARE(server.Received.size(), sent + 3); // addip, writeip, status
        QVERIFY(server.Received.at(sent).endsWith(" addip 60 127.0.0.1"));
    }

private:
    std::unique_ptr<MessageRecorder> m_messages;
};

QTEST_MAIN(TestFrmPlayers)
#include "test_frmplayers.moc"
