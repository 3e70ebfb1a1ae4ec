#include "consolecontroller.h"
#include "consoletest.h"
#include "consoletext.h"
#include "fixtures.h"
#include "manualclock.h"
#include "serverreply.h"

#include <QtTest>

namespace {

const QString Banner = QStringLiteral("Kestrow 0.0.1\n");
const QByteArray Challenge = Prefix + "challenge rcon 12345\n" + '\0';

// The controller with what the window would give it: a password box, and a log that takes the
// text it is told to show.
struct Console {
    FreshServerMemory freshRun;
    QString password = "secret";
    ConsoleController controller{[this] { return password; }, nullptr};
    QString log;
    int noChallengeSaid = 0;
    std::function<void()> onNoChallenge;

    Console()
    {
        QObject::connect(&controller, &ConsoleController::LogAppended, [this](const QString &text) { log += text; });
        QObject::connect(&controller, &ConsoleController::LogCleared, [this] { log.clear(); });
        QObject::connect(&controller, &ConsoleController::NoChallengeSent, [this] {
            ++noChallengeSaid;
            if (onNoChallenge)
                onNoChallenge();
        });
    }
    // Connects to the server and waits for its challenge request; a GoldSrc session's log stays
    // empty until the server speaks.
    bool ConnectTo(ScriptedServer &server)
    {
        const qsizetype before = server.Received.size();
        CONSOLE_VERIFY(controller.Connect(QStringLiteral("127.0.0.1"), server.Port()) ==
                       RemoteSession::OpenResult::Opened);
        CONSOLE_VERIFY(QTest::qWaitFor([&] { return server.Received.size() > before; }));
        CONSOLE_VERIFY(log.isEmpty());
        return true;
    }
};

} // namespace

// The console's work without its window: the log's text, Auto-Status and the history.
class TestConsoleController : public QObject
{
    Q_OBJECT

private slots:
    // Replies stand under the banner, each beginning on a line of its own, and the console's own
    // lines follow what the server has said so far; a Connect or a Disconnect empties the log.
    void putsTheLogTogether()
    {
        ScriptedServer server;
        Console console;
        QVERIFY(console.ConnectTo(server));
        server.Reply(Challenge);
        QTRY_COMPARE(console.log, Banner + "challenge rcon 12345\n");
        console.controller.Send("echo half");
        QTRY_COMPARE(server.Received.size(), 2);
        QCOMPARE(server.Received.last(), Prefix + "rcon 12345 \"secret\" echo half");
        server.Reply(Prefix + "lhalf a line" + QByteArray(2, '\0'));
        server.Reply(Prefix + "l, then the rest\n" + QByteArray(2, '\0'));
        QTRY_VERIFY(console.log.endsWith(Banner + "half a line, then the rest\n"));
        console.controller.Send("echo cut");
        server.Reply(Prefix + "lno line end" + QByteArray(2, '\0'));
        QTRY_VERIFY(console.log.endsWith(Banner + "no line end"));
        console.controller.Send("echo next");
        server.Reply(Prefix + "lnext\n" + QByteArray(2, '\0'));
        QTRY_VERIFY(console.log.endsWith(Banner + "no line end\n" + Banner + "next\n"));

        console.controller.Disconnect();
        QCOMPARE(console.log, QString());
        QVERIFY(!console.controller.IsConnected());
        QVERIFY(console.ConnectTo(server));
    }

    // Auto-Status polls only a connected session, with the password as it stands at each tick; a
    // tick after Disconnect sends nothing, and polling goes on after the next Connect.
    void autoStatusPollsWhileConnected()
    {
        ManualClock clock;
        ScriptedServer server;
        Console console;
        QCOMPARE(console.controller.ToggleAutoStatus(), ConsoleController::AutoStatus::NotConnected);
        QVERIFY(console.ConnectTo(server));
        QCOMPARE(console.controller.ToggleAutoStatus(), ConsoleController::AutoStatus::On);
        clock.Advance(ConsoleController::StatusPollMs);
        QTRY_COMPARE(server.Received.size(), 2);
        QCOMPARE(server.Received.last(), Prefix + "rcon  \"secret\" status");
        console.password = "changed";
        clock.Advance(ConsoleController::StatusPollMs);
        QTRY_COMPARE(server.Received.size(), 3);
        QCOMPARE(server.Received.last(), Prefix + "rcon  \"changed\" status");

        console.controller.Disconnect();
        clock.Advance(ConsoleController::StatusPollMs);
        QTest::qWait(50);
        QCOMPARE(server.Received.size(), 3);
        QVERIFY(console.ConnectTo(server));
        clock.Advance(ConsoleController::StatusPollMs);
        QTRY_COMPARE(server.Received.size(), 5); // the challenge, then the poll
        QCOMPARE(console.controller.ToggleAutoStatus(), ConsoleController::AutoStatus::Off);
        clock.Advance(ConsoleController::StatusPollMs);
        QTest::qWait(50);
        QCOMPARE(server.Received.size(), 5);
    }

    // After a refusal nothing goes with that password by itself: Auto-Status's ticks send nothing
    // (said once, the poll stays on), a typed command with it is held back and said; what resumes
    // is a person's act: a corrected password box, or Connect again, which tries the text once. A
    // ban holds everything back until Connect.
    void holdsBackWhatTheServerRefused_data()
    {
        QTest::addColumn<QByteArray>("refusal");
        QTest::addColumn<QString>("said");     // the console's line after the refusal
        QTest::addColumn<QString>("pollSaid"); // once, at the first tick it holds back
        QTest::addColumn<QString>("typedSaid");
        QTest::addColumn<bool>("correctionResumes"); // a corrected password box lets the next poll go
        const QString waits = QStringLiteral("Auto-Status sends nothing with the password the server refused: it "
                                             "waits for a corrected password.\n");
        const QString refused =
            QStringLiteral("The server refused the password. 1 refusal from this server within 30 seconds: with "
                           "ReHLDS's defaults (a ban for good after 5), 4 more wrong passwords would ban this "
                           "computer's address. Nothing more goes with it: correct the password box, then send the "
                           "command again.\n");
        const QString notSent = QStringLiteral("Not sent: the server refused this password. Correct the password box, "
                                               "then send the command again.\n");
        QTest::newRow("Bad rcon_password. (real capture)")
            << Fixture("real-engines/2027-01/rehlds-wrong-password/001.bin") << refused << waits << notSent << true;
        QTest::newRow("a ban (real capture)")
            << Fixture("real-engines/2027-01/rehlds-banned-after-wrong-polls/001.bin")
            << QStringLiteral("The server has banned this computer's address. Nothing more is sent to it; Connect "
                              "again once its admin has lifted the ban.\n")
            << QStringLiteral("Auto-Status sends nothing to a server that has banned this computer's address.\n")
            << QStringLiteral("Not sent: the server has banned this computer's address. Connect again once its "
                              "admin has lifted the ban.\n")
            << false;
    }
    void holdsBackWhatTheServerRefused()
    {
        QFETCH(QByteArray, refusal);
        QFETCH(QString, said);
        QFETCH(QString, pollSaid);
        QFETCH(QString, typedSaid);
        QFETCH(bool, correctionResumes);
        ManualClock clock;
        ScriptedServer server;
        Console console;
        console.password = "typo";
        QVERIFY(console.ConnectTo(server));
        server.Reply(Challenge);
        QTRY_VERIFY(console.log.endsWith("challenge rcon 12345\n"));
        QCOMPARE(console.controller.ToggleAutoStatus(), ConsoleController::AutoStatus::On);
        clock.Advance(ConsoleController::StatusPollMs);
        QTRY_COMPARE(server.Received.size(), 2);
        QCOMPARE(server.Received.last(), Prefix + "rcon 12345 \"typo\" status");
        const QString beforeRefusal = console.log;
        server.Reply(refusal); // a reply of its own, ended with its datagram
        const QString afterRefusal = beforeRefusal + Banner + ReplyLogText(ReadServerDatagram(refusal).Text) + said;
        QTRY_COMPARE(console.log, afterRefusal);

        for (int tick = 0; tick < 12; ++tick) // a minute
            clock.Advance(ConsoleController::StatusPollMs);
        QCOMPARE(console.log, afterRefusal + pollSaid);
        QCOMPARE(console.controller.Send("status"), ConsoleController::SendAnswer::Withheld);
        QCOMPARE(console.log, afterRefusal + pollSaid + typedSaid);
        QCOMPARE(console.controller.History().Older(), std::optional<QString>("status")); // to send again
        QTest::qWait(50);
        QCOMPARE(server.Received.size(), 2);

        console.password = "secret";
        clock.Advance(ConsoleController::StatusPollMs);
        if (correctionResumes) {
            QTRY_COMPARE(server.Received.size(), 3);
            QCOMPARE(server.Received.last(), Prefix + "rcon 12345 \"secret\" status");
        } else {
            QTest::qWait(50);
            QCOMPARE(server.Received.size(), 2);
        }

        // Connect is a person asking: the refused text goes once more.
        console.password = "typo";
        QVERIFY(console.ConnectTo(server));
        const qsizetype before = server.Received.size();
        clock.Advance(ConsoleController::StatusPollMs);
        QTRY_COMPARE(server.Received.size(), before + 1);
        QCOMPARE(server.Received.last(), Prefix + "rcon 12345 \"typo\" status");
    }

    // An empty password box sends nothing (a server would count it as a wrong password): a typed
    // command is refused as Connect refuses it, a poll is held back and said once.
    void sendsNothingWithAnEmptyPassword()
    {
        ManualClock clock;
        ScriptedServer server;
        Console console;
        QVERIFY(console.ConnectTo(server));
        server.Reply(Challenge);
        QTRY_VERIFY(console.log.endsWith("challenge rcon 12345\n"));
        console.password.clear();
        QCOMPARE(console.controller.Send("status"), ConsoleController::SendAnswer::EmptyPassword);
        QCOMPARE(console.controller.History().Older(), std::nullopt);
        QCOMPARE(console.controller.ToggleAutoStatus(), ConsoleController::AutoStatus::On);
        clock.Advance(ConsoleController::StatusPollMs);
        clock.Advance(ConsoleController::StatusPollMs);
        QCOMPARE(console.log,
                 Banner + "challenge rcon 12345\nAuto-Status sends nothing while the password box is empty.\n");
        QTest::qWait(50);
        QCOMPARE(server.Received.size(), 1); // the challenge request alone
        console.password = "secret";
        clock.Advance(ConsoleController::StatusPollMs);
        QTRY_COMPARE(server.Received.size(), 2);
    }

    // A password the server cannot receive stops each command and each poll; a poll says so once,
    // as it says its other reasons, and goes again once the password can.
    void saysOnceThatAPollCannotGo()
    {
        ManualClock clock;
        ScriptedServer server;
        Console console;
        console.password = "se\"cret";
        QVERIFY(console.ConnectTo(server));
        server.Reply(Challenge);
        QTRY_VERIFY(console.log.endsWith("challenge rcon 12345\n"));
        const QString before = console.log;
        const QString why = QStringLiteral("the password holds a double quote (\"), which a GoldSrc server cannot "
                                           "receive: the password goes between double quotes, and nothing in it is "
                                           "escaped.\n");
        QCOMPARE(console.controller.ToggleAutoStatus(), ConsoleController::AutoStatus::On);
        for (int tick = 0; tick < 3; ++tick)
            clock.Advance(ConsoleController::StatusPollMs);
        QCOMPARE(console.controller.Send("status"), ConsoleController::SendAnswer::Withheld);
        QCOMPARE(console.log, before + "Auto-Status sends nothing: " + why + "Not sent: " + why);
        QTest::qWait(50);
        QCOMPARE(server.Received.size(), 1); // the challenge request alone

        console.password = "secret";
        clock.Advance(ConsoleController::StatusPollMs);
        QTRY_COMPARE(server.Received.size(), 2);
        QCOMPARE(server.Received.last(), Prefix + "rcon 12345 \"secret\" status");
    }

    // Sent commands are kept in this run for Up and Down, whether or not a session was open.
    void keepsTheCommandsSent()
    {
        Console console;
        console.controller.Send("status");
        console.controller.Send("users");
        QCOMPARE(console.controller.History().Older(), std::optional<QString>("users"));
        QCOMPARE(console.controller.History().Older(), std::optional<QString>("status"));
    }
};

QTEST_MAIN(TestConsoleController)
#include "test_consolecontroller.moc"
