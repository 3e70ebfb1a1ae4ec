#include "frmpath.h"
#include "manualclock.h"
#include "messagerecorder.h"
#include "practiceserver.h"
#include "settings.h"
#include "windowfixture.h"

namespace {
const QByteArray Password("practice-secret");
const QString Section = QStringLiteral("MARBREL");
const QByteArray ChallengeRequest = QByteArray(4, '\xFF') + "challenge rcon";
} // namespace

// Stop waits four seconds for late replies, closing as long as an answer may still come; the
// cases on the real clock each cost one or two such waits.
class TestClosing : public QObject
{
    Q_OBJECT

private slots:
    // The answer to the last poll may come while Stop waits: it still rewrites the page, and the
    // session ends only once the four seconds are over.
    void stopTakesTheLastPollsAnswerForFourSeconds()
    {
        ManualClock clock;
        LoopbackServer server;
        StatsWindow stats;
        stats.Fill(QStringLiteral("127.0.0.1"), server.Port(), QStringLiteral("5"));
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
        QCOMPARE(server.Receive(), ChallengeRequest);
        server.Reply(Fixture(QStringLiteral("challenge-reply.bin")));
        QTRY_VERIFY(stats.FoundProtocol());
        clock.Advance(5000);
        QVERIFY(server.Receive().endsWith("users"));

        const qint64 clicked = clock.NowMs();
        bool pageDuringWait = false;
        bool stoppedBeforeFourSeconds = true;
        // Steps inside Stop's wait, each in an event pass of its own, so that the wait can end
        // between them as it would on the real clock.
        QTimer::singleShot(0, &stats.window, [&] {
            clock.Advance(3900);
            server.Reply(Fixture(QStringLiteral("users-10.bin")));
            QTimer::singleShot(0, &stats.window, [&] {
                pageDuringWait = QTest::qWaitFor([&] { return stats.Page().contains("Juliett"); }, 5000);
                stoppedBeforeFourSeconds = stats.Button("cmdStart")->isEnabled();
                clock.Advance(100);
            });
        });
        // A wait that outlasts four seconds is pushed to its end, so that the case fails, not hangs.
        QTimer overdue;
        overdue.setSingleShot(true);
        connect(&overdue, &QTimer::timeout, &stats.window, [&] { clock.Advance(60000); });
        overdue.start(10000);
        QTest::mouseClick(stats.Button("cmdStop"), Qt::LeftButton);
        overdue.stop();

        QVERIFY(pageDuringWait);
        QVERIFY(!stoppedBeforeFourSeconds);
        QCOMPARE(clock.NowMs() - clicked, 4000);
        QVERIFY(stats.Status().endsWith(QStringLiteral(" Stopped.")));
        QVERIFY(stats.Button("cmdStart")->isEnabled());
        QCOMPARE(stats.Find<DatagramEndpoint>("wsk2")->State(), 0);
    }

    // Closing while a poll is on its way: the settings are saved at once, the timer stops, and the
    // window stays while it waits for the answer, which still rewrites the page and ends the wait.
    void closingWhilePollingSavesAtOnceAndWaitsForTheAnswer()
    {
        ManualClock clock;
        LoopbackServer server;
        StatsWindow stats;
        QVERIFY(stats.ShowActive());
        stats.Fill(QStringLiteral("127.0.0.1"), server.Port(), QStringLiteral("1"));
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
        QCOMPARE(server.Receive(), ChallengeRequest);
        QSignalSpy arrived(stats.Find<DatagramEndpoint>("wsk2"), &DatagramEndpoint::DataArrival);
        server.Reply(Fixture(QStringLiteral("challenge-reply.bin")));
        QTRY_VERIFY(!arrived.isEmpty()); // the challenge is known: the session uses UDP
        clock.Advance(1000);
        QVERIFY(server.Receive().endsWith("users"));

        bool savedDuringWait = false;
        bool visibleDuringWait = false;
        bool timerStopped = false;
        QTimer::singleShot(0, &stats.window, [&] {
            savedDuringWait = ReadSetting(Section, QStringLiteral("LastPoll"), stats.settings) == u"1";
            visibleDuringWait = stats.window.isVisible();
            timerStopped = !stats.Find<ClockTimer>("tmrWeb")->isActive();
            clock.Advance(2000);
            server.Reply(Fixture(QStringLiteral("users-10.bin")));
        });
        // A wait that outlasts four seconds is pushed to its end, so that the case fails, not hangs.
        QTimer overdue;
        overdue.setSingleShot(true);
        connect(&overdue, &QTimer::timeout, &stats.window, [&] { clock.Advance(60000); });
        overdue.start(10000);
        QTest::mouseClick(stats.Button("cmdBrowse"), Qt::LeftButton);
        QPointer<frmPath> picker = stats.window.findChild<frmPath *>();
        QVERIFY(picker && picker->isVisible());
        const qint64 closed = clock.NowMs();
        QVERIFY(stats.window.close());
        overdue.stop();

        QVERIFY(savedDuringWait);
        QVERIFY(visibleDuringWait);
        QVERIFY(timerStopped);
        QVERIFY(stats.Page().contains("Juliett"));
        QVERIFY(clock.NowMs() - closed < 4000);
        QVERIFY(!stats.window.isVisible());
        QTRY_VERIFY(!picker);
        QCOMPARE(stats.Find<DatagramEndpoint>("wsk2")->State(), 0);
        QCOMPARE(server.Receive(200), QByteArray()); // no poll after the close
    }

    // The picker's Select and the close each say once which file could not be written, and why.
    void saysWhenTheSettingsCannotBeSaved()
    {
        MessageRecorder messages;
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("rcon.ini"));
        QVERIFY(QDir().mkdir(settings));
        frmWeb window(settings);
        // The window starts all the same, and says at once that it could not read them.
        QCOMPARE(messages.Messages.size(), 1);
        QCOMPARE(messages.Messages.takeFirst().Text, *SettingsReadFailure(settings));
        window.show();
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("cmdBrowse")), Qt::LeftButton);
        auto *picker = window.findChild<frmPath *>();
        QVERIFY(picker);
        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);
        QCOMPARE(messages.Messages.size(), 1);
        QVERIFY(window.close());
        QCOMPARE(messages.Messages.size(), 2);

        for (const ShownMessage &message : std::as_const(messages.Messages)) {
            QCOMPARE(message.Icon, QMessageBox::Critical);
            QCOMPARE(message.Text,
                     SettingsNotSavedMessage(settings, QStringLiteral("a folder of that name is in the way")));
        }
        QVERIFY(QFileInfo(settings).isDir());
    }

    void closeDuringStopIsCarriedOutAfterIt()
    {
        PracticeServer server({0, Password, 3, false});
        QVERIFY(server.Start());
        StatsWindow stats;
        QVERIFY(stats.ShowActive());
        stats.Fill(QStringLiteral("127.0.0.1"), server.Port(), QStringLiteral("1"), QString::fromLatin1(Password));
        stats.Box("txtHN")->setText(QStringLiteral("Stopping"));
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);

        bool closedAtOnce = true;
        bool savedDuringStop = true;
        QTimer::singleShot(1000, &stats.window, [&] {
            closedAtOnce = stats.window.close();
            savedDuringStop = !ReadSetting(Section, QStringLiteral("LastTitle"), stats.settings).isEmpty();
        });
        QTest::mouseClick(stats.Button("cmdStop"), Qt::LeftButton);
        QVERIFY(!closedAtOnce);
        QVERIFY(!savedDuringStop);
        QVERIFY(!stats.window.isVisible());
        QCOMPARE(ReadSetting(Section, QStringLiteral("LastTitle"), stats.settings), QStringLiteral("Stopping"));
        QVERIFY(!stats.Button("cmdStart")->isEnabled());

        // Nothing runs twice: the window is closed and stays so without another wait.
        QElapsedTimer again;
        again.start();
        QVERIFY(stats.window.close());
        QVERIFY(again.elapsed() < 1000);
    }
};

QTEST_MAIN(TestClosing)
#include "test_closing.moc"
