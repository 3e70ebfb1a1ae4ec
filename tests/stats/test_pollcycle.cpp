#include "frmpath.h"
#include "manualclock.h"
#include "practiceserver.h"
#include "replyassembler.h"
#include "settings.h"
#include "sourcesession.h"
#include "windowfixture.h"

namespace {

const QByteArray Password("practice-secret");
// The closing tag directly after the tenth name makes this match only a page that ends there: an
// eleventh name, or an empty place, would break the match.
const QByteArray TenNames("<td>Alpha<br>Bravo<br>Charlie<br>Delta<br>Echo<br>Foxtrot<br>Golf<br>Hotel<br>India<br>"
                          "Juliett</td>");

// What the status line says after a first refusal of the password over TCP.
const QString TcpRefusal =
    QStringLiteral("1 refusal from this server within 30 seconds; servers ban an address after a few wrong passwords. "
                   "No poll goes with that password again: correct the password box, and the next poll uses it.");

// Counts whole elements, so a datagram that merely begins with the item does not count. The cast
// gives the int that QTRY_COMPARE needs beside an int literal.
int CountOf(const QList<QByteArray> &list, const QByteArray &item)
{
    return static_cast<int>(std::count(list.begin(), list.end(), item));
}

// Starts the window polling the practice server on the port every second.
void PollEverySecond(StatsWindow &stats, quint16 port)
{
    // The click starts polling at once, so a test that needs another title, folder, interval or
    // password fills the window itself instead of calling this.
    stats.Fill(QStringLiteral("127.0.0.1"), port, QStringLiteral("1"), QString::fromLatin1(Password));
    QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
}

} // namespace

// The window polls a practice server at a one-second interval.
class TestPollCycle : public QObject
{
    Q_OBJECT

private slots:
    void pollsUntilStoppedAndSavesOnClose()
    {
        PracticeServer server({0, Password, 12, false});
        QVERIFY(server.Start());
        StatsWindow stats;
        stats.Fill(QStringLiteral("127.0.0.1"), server.Port(), QStringLiteral("1"), QString::fromLatin1(Password));
        stats.Box("txtHN")->setText(QStringLiteral("Practice Night"));
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);

        // The challenge's answer writes no page: the first list does, a second later.
        QTRY_VERIFY(server.ChallengeFor(QHostAddress::LocalHost) != 0);
        QVERIFY(!QFileInfo::exists(stats.page));
        QVERIFY(stats.Status().contains(QStringLiteral("Waiting for the first player list from 127.0.0.1:")));
        QVERIFY(server.AcceptedCommands().isEmpty());
        QTRY_VERIFY(stats.Page().contains(TenNames));
        QVERIFY(stats.Page().contains("<title>Practice Night - Powered by Marbrel\xAE Kestrow </title>"));
        QCOMPARE(server.AcceptedCommands().first(), QByteArray("users"));

        bool buttonsOffDuringWait = false;
        QTimer::singleShot(1000, &stats.window, [&] {
            buttonsOffDuringWait = !stats.Button("cmdStart")->isEnabled() && !stats.Button("cmdStop")->isEnabled();
        });
        QTest::mouseClick(stats.Button("cmdStop"), Qt::LeftButton);
        QVERIFY(buttonsOffDuringWait);
        QVERIFY(stats.Button("cmdStart")->isEnabled());
        QVERIFY(!stats.Button("cmdStop")->isEnabled());
        QCOMPARE(stats.Find<DatagramEndpoint>("wsk2")->State(), 0);
        // The timer stopped with the click: no poll was sent during the wait.
        const qsizetype polls = server.AcceptedCommands().size();
        QTest::qWait(1300);
        QCOMPARE(server.AcceptedCommands().size(), polls);

        // The folder the pages went to is stored, though typed: not one typed after them.
        stats.Box("txtDir")->setText(QStringLiteral("/typed/over/by/hand"));
        QVERIFY(stats.window.close());
        const QString section = QStringLiteral("MARBREL");
        QCOMPARE(ReadSetting(section, QStringLiteral("LastIP"), stats.settings), QStringLiteral("127.0.0.1"));
        QCOMPARE(ReadSetting(section, QStringLiteral("LastPort"), stats.settings), QString::number(server.Port()));
        QCOMPARE(ReadSetting(section, QStringLiteral("LastPoll"), stats.settings), QStringLiteral("1"));
        QCOMPARE(ReadSetting(section, QStringLiteral("LastTitle"), stats.settings), QStringLiteral("Practice Night"));
        QCOMPARE(ReadSetting(section, QStringLiteral("Path"), stats.settings), stats.pageFolder + QDir::separator());
        QFile file(stats.settings);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(Password));
    }

    // An empty folder box writes the page into the default folder, not the one the program was
    // started in, and stores no Path; a folder the picker chose after pages went elsewhere is
    // the one kept.
    void anEmptyBoxWritesIntoTheDefaultFolderAndThePickersChoiceIsKept()
    {
        PracticeServer server({0, Password, 3, false});
        QVERIFY(server.Start());
        StatsWindow stats;
        const QString documents = stats.dir.filePath(QStringLiteral("Documents"));
        QVERIFY(QDir().mkdir(documents));
        stats.window.SetDefaultPageFolder(documents);
        PollEverySecond(stats, server.Port());
        stats.Box("txtDir")->clear();
        QTRY_VERIFY(QFileInfo::exists(documents + QStringLiteral("/marbrel.html")));
        QVERIFY(!QFileInfo::exists(stats.page));
        stats.Box("txtDir")->setText(stats.pageFolder);
        QTRY_VERIFY(QFileInfo::exists(stats.page));
        QTest::mouseClick(stats.Button("cmdStop"), Qt::LeftButton);

        QTest::mouseClick(stats.Button("cmdBrowse"), Qt::LeftButton);
        auto *picker = stats.window.findChild<frmPath *>();
        QVERIFY(picker);
        QCOMPARE(picker->ChosenFolder(), QDir::toNativeSeparators(QDir(stats.pageFolder).canonicalPath()));
        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);
        QVERIFY(stats.window.close());
        QCOMPARE(ReadSetting(QStringLiteral("MARBREL"), QStringLiteral("Path"), stats.settings),
                 QDir::toNativeSeparators(QDir(stats.pageFolder).canonicalPath()) + QDir::separator());
    }

    void takesPasswordAtEachTickAndRestartsAfterStop()
    {
        PracticeServer server({0, Password, 3, false});
        QVERIFY(server.Start());
        StatsWindow stats;
        stats.Fill(QStringLiteral("127.0.0.1"), server.Port(), QStringLiteral("1"), QStringLiteral("wrong"));
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);

        // "Bad rcon_password." answers the first poll: no page, and the status line says why.
        QTRY_VERIFY(stats.Status().contains(QStringLiteral(" The server refused the password: Bad rcon_password. ")));
        QVERIFY(!QFileInfo::exists(stats.page));
        stats.Box("txtPassword")->setText(QString::fromLatin1(Password));
        emit stats.Box("txtPassword")->editingFinished(); // the box is left
        QTRY_VERIFY(stats.Page().contains("<td>Alpha<br>Bravo<br>Charlie<br><br><br><br><br><br><br></td>"));

        QTest::mouseClick(stats.Button("cmdStop"), Qt::LeftButton);
        server.SetPlayers(10);
        const qsizetype polls = server.AcceptedCommands().size();
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
        QTRY_COMPARE(CountOf(server.ReceivedDatagrams(), QByteArray(4, '\xFF') + "challenge rcon"), 2);
        QTRY_VERIFY(server.AcceptedCommands().size() > polls);
        QTRY_VERIFY(stats.Page().contains(TenNames));
    }

    // A long list comes in two print datagrams; the page keeps the first ten players.
    void keepsTheFirstTenOfAListOverSeveralDatagrams()
    {
        PracticeServer server({0, Password, 60, true});
        QVERIFY(server.Start());
        // Guards the premise: if 60 players fitted in one datagram, the test would pass without
        // any joining of parts.
        QCOMPARE(SplitIntoPrintTexts(PracticeUsersText(60)).size(), 2);
        StatsWindow stats;
        PollEverySecond(stats, server.Port());
        QTRY_VERIFY(stats.Page().contains(TenNames));
        const qsizetype polls = server.AcceptedCommands().size();
        // Two further polls show that later answers, again in two parts, do not spoil the page.
        // The short wait after them leaves time for the last answer to be handled.
        QTRY_VERIFY(server.AcceptedCommands().size() >= polls + 2);
        QTest::qWait(300);
        QVERIFY(stats.Page().contains(TenNames));
    }

    void keepsPollingWhileThePageCannotBeWritten()
    {
        PracticeServer server({0, Password, 10, false});
        QVERIFY(server.Start());
        StatsWindow stats;
        stats.Fill(QStringLiteral("127.0.0.1"), server.Port(), QStringLiteral("1"), QString::fromLatin1(Password));
        const QString missing = stats.dir.filePath(QStringLiteral("missing"));
        stats.Box("txtDir")->setText(missing);
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
        // A second accepted poll shows that the failed write after the first did not stop the
        // timer. The missing folder must not have been created either.
        QTRY_VERIFY(server.AcceptedCommands().size() >= 2);
        QVERIFY(!QFileInfo::exists(missing));

        // The folder, too, is changed without a new Start, so the running polls have to pick it
        // up.
        stats.Box("txtDir")->setText(stats.pageFolder + QLatin1Char('/'));
        QTRY_VERIFY(stats.Page().contains(TenNames));
    }

    // An interval of 0 asks for the challenge and never for a list, so no page is written, and
    // the status line says so.
    void intervalZeroOnlyAsksForTheChallenge()
    {
        PracticeServer server({0, Password, 10, false});
        QVERIFY(server.Start());
        StatsWindow stats;
        stats.Fill(QStringLiteral("127.0.0.1"), server.Port(), QStringLiteral("0"), QString::fromLatin1(Password));
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
        QTRY_VERIFY(server.ChallengeFor(QHostAddress::LocalHost) != 0);
        // One and a half seconds would be enough for a poll at the shortest interval used here.
        // The total of one datagram is then the challenge request itself.
        QTest::qWait(1500);
        QCOMPARE(server.ReceivedDatagrams().size(), 1);
        QVERIFY(!QFileInfo::exists(stats.page));
        QVERIFY(stats.Status().contains(QStringLiteral("An interval of 0 asks for no player list")));
    }

    // Each kind of server lists its players its own way; the page shows the first ten of the
    // whole list and the status line counts every player in it. Source servers speak TCP and
    // have no users: their status is read, found by the window itself.
    void listsThePlayersOfEveryKindOfServer_data()
    {
        QTest::addColumn<ServerProtocol>("protocol");
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("players");
        QTest::addColumn<int>("bots");
        QTest::addColumn<int>("connecting");
        QTest::addColumn<QByteArray>("names");
        QTest::addColumn<int>("counted");
        QTest::addColumn<QByteArray>("polled");

        const int rehlds = int(ServerStyle::Rehlds);
        QTest::newRow("users in two datagrams, a line broken between them")
            << ServerProtocol::Udp << rehlds << 60 << 0 << 0 << TenNames << 60 << QByteArray("users");
        QTest::newRow("users lists clients still connecting, never bots")
            << ServerProtocol::Udp << rehlds << 2 << 3 << 1 << QByteArray("<td>Alpha<br>Bravo<br>") << 3
            << QByteArray("users");
        QTest::newRow("Xash3D has no users: its status, bots and players, not those connecting")
            << ServerProtocol::Udp << int(ServerStyle::Xash) << 2 << 4 << 1
            << QByteArray("<td>Alpha<br>Bravo<br>Alice<br>Bob<br>Carol<br>Dave:the&lt;b&gt;Destroyer_of_all_wor<br>")
            << 6 << QByteArray("status");
        const QByteArray sourceNames(
            "<td>Alpha<br>Bravo<br>Alice<br>Bob<br>Carol<br>Dave:the&lt;b&gt;Destroyer_of_all_wor<br>");
        QTest::newRow("Source over TCP: status, players and bots in the game, not one spawning")
            << ServerProtocol::Tcp << rehlds << 2 << 4 << 1 << sourceNames << 6 << QByteArray("status");
        // Its challenge is answered before the password would go over TCP.
        QTest::newRow("a server of both protocols is polled over UDP")
            << ServerProtocol::Both << rehlds << 2 << 4 << 1 << QByteArray("<td>Alpha<br>Bravo<br>") << 3
            << QByteArray("users");
    }

    void listsThePlayersOfEveryKindOfServer()
    {
        QFETCH(ServerProtocol, protocol);
        QFETCH(int, style);
        QFETCH(int, players);
        QFETCH(int, bots);
        QFETCH(int, connecting);
        QFETCH(QByteArray, names);
        QFETCH(int, counted);
        QFETCH(QByteArray, polled);
        PracticeServerOptions options{0, Password, players, false};
        options.style = ServerStyle(style);
        options.bots = bots;
        options.connecting = connecting;
        options.protocol = protocol;
        PracticeServer server(options);
        QVERIFY(server.Start());
        StatsWindow stats;
        PollEverySecond(stats, server.Port());
        QTRY_VERIFY(stats.Page().contains(names));
        QTRY_VERIFY(stats.Status().contains(QStringLiteral(" Page written with %1 players: ").arg(counted)));
        QTRY_VERIFY(server.AcceptedCommands().count(polled) >= 2);
        // The choice holds: once status is what lists them, users is not asked again.
        const qsizetype users = server.AcceptedCommands().count("users");
        QTest::qWait(1200);
        if (polled == "status")
            QCOMPARE(server.AcceptedCommands().count("users"), users);
        if (protocol == ServerProtocol::Tcp) {
            for (const QByteArray &datagram : server.ReceivedDatagrams())
                QVERIFY2(!datagram.startsWith(QByteArray(4, '\xFF') + "rcon "), datagram.constData());
        }
    }

    // Over TCP a wrong password writes no page and is said; a server that goes away is said too,
    // and the polls go on connecting until it is back.
    void saysWhatASourceServerDid()
    {
        PracticeServerOptions options{0, Password, 3, false};
        options.protocol = ServerProtocol::Tcp;
        std::optional<PracticeServer> server(std::in_place, options);
        QVERIFY(server->Start());
        const quint16 port = server->Port();
        const QString name = QStringLiteral("127.0.0.1:%1").arg(port);
        StatsWindow stats;
        stats.Fill(QStringLiteral("127.0.0.1"), port, QStringLiteral("1"), QStringLiteral("guess"));
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
        QTRY_VERIFY(stats.Status().endsWith(QStringLiteral(" The server refused the password. ") + TcpRefusal));
        QTest::mouseClick(stats.Button("cmdStop"), Qt::LeftButton);
        QVERIFY(!QFileInfo::exists(stats.page));
        QVERIFY(server->AcceptedCommands().isEmpty());

        stats.Box("txtPassword")->setText(QString::fromLatin1(Password));
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
        QTRY_VERIFY(stats.Status().contains(QStringLiteral(" Page written with 3 players: ")));
        server.reset();
        QTRY_VERIFY(stats.Status().endsWith(name + " closed the connection. The next poll connects again."));
        QTRY_VERIFY(stats.Status().contains(QStringLiteral(" Cannot connect to %1 over TCP: ").arg(name)));

        options.port = port;
        server.emplace(options);
        if (!server->Start())
            QSKIP("another program took the port while the server was away");
        QFile::remove(stats.page);
        QTRY_VERIFY_WITH_TIMEOUT(stats.Status().contains(QStringLiteral(" Page written with 3 players: ")), 5000);
    }

    // A server that restarts forgets the challenge: the page comes back by itself, with a new
    // challenge asked for once, and the status line has said so.
    void comesBackAfterTheServerRestarts()
    {
        PracticeServerOptions options{0, Password, 10, false};
        options.restartAfter = 2;
        PracticeServer server(options);
        QVERIFY(server.Start());
        StatsWindow stats;
        PollEverySecond(stats, server.Port());
        QTRY_VERIFY(stats.Page().contains(TenNames));
        QTRY_VERIFY_WITH_TIMEOUT(stats.Status().contains(QStringLiteral("no longer knew the challenge")), 8000);
        // With restartAfter at 2, four accepted commands show that polling went on beyond that
        // point. The status line must then be back to reporting written pages.
        QTRY_VERIFY_WITH_TIMEOUT(server.AcceptedCommands().size() >= 4, 8000);
        QTRY_VERIFY(stats.Status().contains(QStringLiteral(" Page written with 10 players: ")));
        QVERIFY(CountOf(server.ReceivedDatagrams(), QByteArray(4, '\xFF') + "challenge rcon") >= 2);
    }

    // A challenge number means nothing to another server: after Stop, Start with another port
    // polls it without the old number.
    void anotherServerGetsNoOldChallenge()
    {
        PracticeServer first({0, Password, 3, false});
        QVERIFY(first.Start());
        PracticeServerOptions options{0, Password, 3, false};
        options.style = ServerStyle::Xash;
        // The bot puts Alice in fourth place, which tells the second server's page from the first
        // one's, where only three names stand.
        options.bots = 1;
        PracticeServer second(options);
        QVERIFY(second.Start());
        StatsWindow stats;
        PollEverySecond(stats, first.Port());
        QTRY_VERIFY(stats.Page().contains("<td>Alpha<br>Bravo<br>Charlie<br>"));
        QTest::mouseClick(stats.Button("cmdStop"), Qt::LeftButton);

        stats.Box("txtPort")->setText(QString::number(second.Port()));
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
        QTRY_VERIFY(stats.Page().contains("<td>Alpha<br>Bravo<br>Charlie<br>Alice<br>"));
        for (const QByteArray &datagram : second.ReceivedDatagrams()) {
            // The challenge number stands between rcon and the quoted password, so two spaces in a
            // row mean its place was left empty. The page above came from this server, so it has
            // been polled by now.
            if (datagram.startsWith(QByteArray(4, '\xFF') + "rcon "))
                QVERIFY2(datagram.startsWith(QByteArray(4, '\xFF') + "rcon  \""), datagram.constData());
        }
    }

    // Servers of the TCP packet format that never send the empty packet back, or that close the
    // connection at it and type their output 2: every answered poll is on the page before the
    // next tick (the first poll of a server that drops the empty packet is lost with the
    // connection), and no poll goes beside one still being answered. On the manual clock.
    void writesThePageWithinAnIntervalOnOtherTcpServers_data()
    {
        QTest::addColumn<bool>("mirror");
        QTest::addColumn<bool>("dropOnEmptyPacket");
        QTest::addColumn<int>("lostPolls");
        QTest::addColumn<QList<QByteArray>>("commands"); // what the server ran, over all the polls
        // The practice server's Source engine has no users: its status is read at once instead.
        QTest::newRow("no mirror, output spread over time")
            << false << false << 0 << QList<QByteArray>{"users", "status", "status", "status"};
        QTest::newRow("the connection dropped at the empty packet, output typed 2")
            << true << true << 1 << QList<QByteArray>{"users", "users", "status", "status", "status"};
    }
    void writesThePageWithinAnIntervalOnOtherTcpServers()
    {
        QFETCH(bool, mirror);
        QFETCH(bool, dropOnEmptyPacket);
        QFETCH(int, lostPolls);
        QFETCH(QList<QByteArray>, commands);
        ManualClock clock;
        PracticeServerOptions options{0, Password, 3, false};
        options.protocol = ServerProtocol::Tcp;
        options.mirror = mirror;
        options.outputGapMs = 500;
        options.dropOnEmptyPacket = dropOnEmptyPacket;
        options.outputType = dropOnEmptyPacket ? 2 : 0;
        PracticeServer server(options);
        QVERIFY(server.Start());
        StatsWindow stats;
        const int interval = 5000;
        stats.Fill(QStringLiteral("127.0.0.1"), server.Port(), QString::number(interval / 1000),
                   QString::fromLatin1(Password));
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
        // The login goes once the challenge has gone unanswered for a while.
        QVERIFY(QTest::qWaitFor([&] {
            clock.Advance(50);
            return stats.Status().contains(QStringLiteral("this session uses TCP"));
        }));
        clock.Advance(stats.Find<ClockTimer>("tmrWeb")->remainingTime()); // the first tick
        for (int poll = 1; poll <= lostPolls + 3; ++poll) {
            // The interval up to the next tick, as the server's packets and the quiet spell take it.
            for (int step = 0; step < interval / options.outputGapMs - 1; ++step) {
                QTest::qWait(20);
                clock.Advance(options.outputGapMs);
            }
            QTest::qWait(50);
            QCOMPARE(QFileInfo::exists(stats.page), poll > lostPolls);
            if (poll > lostPolls) {
                QVERIFY(stats.Page().contains("<td>Alpha<br>Bravo<br>Charlie<br>"));
                QVERIFY2(stats.Status().contains(QStringLiteral(" Page written with 3 players: ")),
                         qPrintable(stats.Status()));
                QFile::remove(stats.page);
            }
            if (poll < lostPolls + 3)
                clock.Advance(options.outputGapMs); // the next tick
        }
        QTest::qWait(50);
        QCOMPARE(server.AcceptedCommands(), commands);
    }

    // Servers ban an address after a few wrong passwords: the practice server here as ReHLDS does
    // by default, after five within 30 seconds. A minute of polling every second with a wrong
    // password sends it once, so the server never bans; the password corrected by typing while
    // polling, the next tick's list is on the page at once. On the manual clock.
    void aWrongPasswordCostsNoBan_data()
    {
        QTest::addColumn<ServerProtocol>("protocol");
        QTest::addColumn<bool>("loginIdZero");
        QTest::addColumn<bool>("keepOpenAfterRefusal");
        QTest::addColumn<QString>("refused"); // the status line, after its time

        const QString udp = QStringLiteral(
            "The server refused the password: Bad rcon_password. 1 refusal from this server within 30 seconds: with "
            "ReHLDS's defaults (a ban for good after 5), 4 more wrong passwords would ban this computer's address. No "
            "poll goes with that password again: correct the password box, and the next poll uses it.");
        const QString tcp = QStringLiteral("The server refused the password. ") + TcpRefusal;
        QTest::newRow("UDP") << ServerProtocol::Udp << false << false << udp;
        QTest::newRow("TCP, the connection closed after the refusal") << ServerProtocol::Tcp << false << false << tcp;
        QTest::newRow("TCP, the connection kept open for another login") << ServerProtocol::Tcp << false << true << tcp;
        QTest::newRow("TCP, a taken login answered with id 0") << ServerProtocol::Tcp << true << false << tcp;
    }
    void aWrongPasswordCostsNoBan()
    {
        QFETCH(ServerProtocol, protocol);
        QFETCH(bool, loginIdZero);
        QFETCH(bool, keepOpenAfterRefusal);
        QFETCH(QString, refused);

        ManualClock clock;
        PracticeServerOptions options{0, Password, 3, false};
        options.protocol = protocol;
        options.banAfter = 5;
        options.loginIdZero = loginIdZero;
        options.keepOpenAfterRefusal = keepOpenAfterRefusal;
        PracticeServer server(options);
        QVERIFY(server.Start());
        StatsWindow stats;
        // Known from an earlier session: the login goes at Start, without waiting for the challenge.
        if (protocol == ServerProtocol::Tcp)
            ServerProtocols::OfThisRun().Remember(QHostAddress::LocalHost, server.Port(), ConsoleProtocol::Tcp);
        int arrivals = 0;
        connect(stats.Find<DatagramEndpoint>("wsk2"), &DatagramEndpoint::DataArrival, [&arrivals] { ++arrivals; });
        // The next tick; over UDP its answer ends after a quiet gap, once it has come.
        const auto tick = [&] {
            const int before = arrivals;
            clock.Advance(1000);
            if (protocol == ServerProtocol::Udp && QTest::qWaitFor([&] { return arrivals > before; }))
                clock.Advance(ReplyAssembler::QuietGapMs);
        };
        stats.Fill(QStringLiteral("127.0.0.1"), server.Port(), QStringLiteral("1"), QStringLiteral("wrong"));
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
        if (protocol == ServerProtocol::Udp) {
            QTRY_VERIFY(stats.FoundProtocol());
            tick(); // the first poll; over TCP the login went at Start
        }
        QTRY_VERIFY2(stats.Status().endsWith(u' ' + refused), qPrintable(stats.Status()));

        for (int second = 0; second < 60; ++second) {
            clock.Advance(1000);
            QVERIFY2(
                stats.Status().contains(QStringLiteral(" No poll sent: the server refused the password in the box.")),
                qPrintable(stats.Status()));
        }
        // Typed a key a tick: no half-typed password goes, each would count towards a ban.
        QLineEdit *box = stats.Box("txtPassword");
        box->clear();
        for (const QChar key : QString::fromLatin1(Password)) {
            QTest::keyClick(box, key.toLatin1());
            clock.Advance(1000); // a tick, which sends nothing
        }
        QTest::qWait(100);
        QCOMPARE(box->text(), QString::fromLatin1(Password));
        QVERIFY(!QFileInfo::exists(stats.page));
        emit box->editingFinished(); // the box is left
        tick();
        QTRY_VERIFY(stats.Page().contains("<td>Alpha<br>Bravo<br>Charlie<br>"));
        QVERIFY(stats.Status().contains(QStringLiteral(" Page written with 3 players: ")));
        const auto withTheWrongPassword = [](const QByteArray &datagram) { return datagram.contains("\"wrong\""); };
        const QList<QByteArray> datagrams = server.ReceivedDatagrams();
        QCOMPARE(std::count_if(datagrams.begin(), datagrams.end(), withTheWrongPassword),
                 protocol == ServerProtocol::Udp ? 1 : 0);
        const QList<QByteArray> logins = server.ReceivedLogins();
        QCOMPARE(logins.count("wrong"), protocol == ServerProtocol::Udp ? 0 : 1);
    }
};

// Supplies a main with an application object, which widgets need. The moc output is included after
// it because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestPollCycle)
#include "test_pollcycle.moc"
