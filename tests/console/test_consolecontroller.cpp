#include "consolecontroller.h"
#include "consoletest.h"
#include "manualclock.h"

#include <QtTest>

namespace {

const QString Banner = QStringLiteral("Kestrow 0.0.1\n");
const QByteArray Challenge = Prefix + "challenge rcon 12345\n" + '\0';

// The controller with what the window would give it: a password box, and a log that takes the
// text it is told to show.
struct Console {
    QByteArray password = "secret";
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
    // Connects to the server and waits for the line that names the protocol.
    bool ConnectTo(ScriptedServer &server)
    {
        CONSOLE_VERIFY(controller.Connect(QStringLiteral("127.0.0.1"), server.Port()) ==
                       RemoteSession::OpenResult::Opened);
        CONSOLE_VERIFY(QTest::qWaitFor([&] { return log == UdpLine(server.Port()); }));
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
        QTRY_COMPARE(console.log, UdpLine(server.Port()) + Banner + "challenge rcon 12345\n");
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
