#include "practiceserver.h"
#include "settings.h"
#include "windowfixture.h"

namespace {

const QByteArray Password("practice-secret");
const QByteArray TenNames("<td>Alpha<br>Bravo<br>Charlie<br>Delta<br>Echo<br>Foxtrot<br>Golf<br>Hotel<br>India<br>"
                          "Juliett</td>");
const QByteArray NoNames("<td><br><br><br><br><br><br><br><br><br></td>");

int CountOf(const QList<QByteArray> &list, const QByteArray &item)
{
    return static_cast<int>(std::count(list.begin(), list.end(), item));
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

        // The challenge reply gives a page without names; the first "users" comes a second later.
        QTRY_VERIFY(stats.Page().contains(NoNames));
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

        stats.Box("txtDir")->setText(QStringLiteral("/typed/over/by/hand"));
        QVERIFY(stats.window.close());
        const QString section = QStringLiteral("MARBREL");
        QCOMPARE(ReadSetting(section, QStringLiteral("LastIP"), stats.settings), QStringLiteral("127.0.0.1"));
        QCOMPARE(ReadSetting(section, QStringLiteral("LastPort"), stats.settings), QString::number(server.Port()));
        QCOMPARE(ReadSetting(section, QStringLiteral("LastPoll"), stats.settings), QStringLiteral("1"));
        QCOMPARE(ReadSetting(section, QStringLiteral("LastTitle"), stats.settings), QStringLiteral("Practice Night"));
        QCOMPARE(ReadSetting(section, QStringLiteral("Path"), stats.settings), QString());
        QFile file(stats.settings);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(Password));
    }

    void takesPasswordAtEachTickAndRestartsAfterStop()
    {
        PracticeServer server({0, Password, 3, false});
        QVERIFY(server.Start());
        StatsWindow stats;
        stats.Fill(QStringLiteral("127.0.0.1"), server.Port(), QStringLiteral("1"), QStringLiteral("wrong"));
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);

        // "Bad rcon_password." answers the first polls, and it too rewrites the page.
        QTRY_VERIFY(server.ReceivedDatagrams().size() >= 2);
        QTRY_VERIFY(stats.Page().contains(NoNames));
        stats.Box("txtPassword")->setText(QString::fromLatin1(Password));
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
        QCOMPARE(SplitIntoPrintTexts(PracticeUsersText(60)).size(), 2);
        StatsWindow stats;
        stats.Fill(QStringLiteral("127.0.0.1"), server.Port(), QStringLiteral("1"), QString::fromLatin1(Password));
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
        QTRY_VERIFY(stats.Page().contains(TenNames));
        const qsizetype polls = server.AcceptedCommands().size();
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
        QTRY_VERIFY(server.AcceptedCommands().size() >= 2);
        QVERIFY(!QFileInfo::exists(missing));

        stats.Box("txtDir")->setText(stats.pageFolder + QLatin1Char('/'));
        QTRY_VERIFY(stats.Page().contains(TenNames));
    }

    void intervalZeroOnlyAsksForTheChallenge()
    {
        PracticeServer server({0, Password, 10, false});
        QVERIFY(server.Start());
        StatsWindow stats;
        stats.Fill(QStringLiteral("127.0.0.1"), server.Port(), QStringLiteral("0"), QString::fromLatin1(Password));
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
        QTRY_VERIFY(stats.Page().contains(NoNames));
        QTest::qWait(1500);
        QCOMPARE(server.ReceivedDatagrams().size(), 1);
    }
};

QTEST_MAIN(TestPollCycle)
#include "test_pollcycle.moc"
