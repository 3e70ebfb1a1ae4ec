#include "consoletest.h"
#include "endpoint.h"
#include "endpointport.h"
#include "fixtures.h"
#include "frmweb.h"
#include "practiceserver.h"
#include "replylog.h"
#include "settings.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// The closing tag right after the tenth name matters: with the statistics server set to 12, a cell
// that went on to an eleventh name would not match.
const QByteArray TenNames("<td>Alpha<br>Bravo<br>Charlie<br>Delta<br>Echo<br>Foxtrot<br>Golf<br>Hotel<br>India<br>"
                          "Juliett</td>");

// Searches all descendants and gives null when no line edit has that object name; callers
// dereference the result at once, so the name must exist in the window.
QLineEdit *Box(const frmWeb &window, const char *name)
{
    return window.findChild<QLineEdit *>(QLatin1String(name));
}

} // namespace

// The console and the statistics window in one process, beside each other in one program folder,
// each with a server of its own: at most one of them has port 554, and both work.
class TestConsoleBesideStats : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_messages = std::make_unique<MessageRecorder>(); }
    void cleanup() { m_messages.reset(); }

    void bothProgramsWorkAtOnce_data()
    {
        QTest::addColumn<bool>("consoleFirst");
        QTest::newRow("console connects first") << true;
        QTest::newRow("statistics window opens first") << false;
    }
    void bothProgramsWorkAtOnce()
    {
        QFETCH(bool, consoleFirst);
        PracticeServer consoleServer(PracticeServerOptions{0, "console-secret", 3, false});
        PracticeServer statsServer(PracticeServerOptions{0, "stats-secret", 12, false});
        QVERIFY(consoleServer.Start());
        QVERIFY(statsServer.Start());
        ConsoleWindow console;
        const QString pageFolder = QDir(console.Folder.Path()).filePath("www");
        QVERIFY(QDir().mkpath(pageFolder));
        const auto connectConsole = [&] {
            console.ConnectTo(consoleServer.Port(), "console-secret");
            return QTest::qWaitFor([&] { return console.txtGet()->Text().contains("challenge rcon"); });
        };

        if (consoleFirst)
            QVERIFY(connectConsole());
        auto web = std::make_unique<frmWeb>(console.Folder.SettingsFile());
        web->show();
        Box(*web, "txtIP")->setText("127.0.0.1");
        Box(*web, "txtPort")->setText(QString::number(statsServer.Port()));
        Box(*web, "txtPoll")->setText("1");
        Box(*web, "txtPassword")->setText("stats-secret");
        Box(*web, "txtDir")->setText(pageFolder);
        web->findChild<QPushButton *>("cmdStart")->click();
        if (!consoleFirst)
            QVERIFY(connectConsole());

        console.txtSend()->setText("users");
        console.cmdSend()->click();
        QTRY_VERIFY(console.txtGet()->Text().contains("3 users\n"));
        const QString page = QDir(pageFolder).filePath("marbrel.html");
        QTRY_VERIFY(FileBytes(page).contains(TenNames));
        QTRY_VERIFY(statsServer.AcceptedCommands().size() >= 2);
        // Each program's replies came to it alone.
        QVERIFY(!console.txtGet()->Text().contains("Delta"));
        QCOMPARE(consoleServer.AcceptedCommands(), QList<QByteArray>{"users"});
        QCOMPARE(statsServer.AcceptedCommands().first(), QByteArray("users"));

        const quint16 consolePort = LocalPortOf(*console.Window().findChild<DatagramEndpoint *>("wsk"));
        const quint16 statsPort = LocalPortOf(*web->findChild<DatagramEndpoint *>("wsk2"));
        qInfo("console on local port %u, statistics window on %u", consolePort, statsPort);
        QVERIFY(consolePort != 0 && statsPort != 0);
        QVERIFY(consolePort != statsPort);

        // Both save into the one settings file when they close, each its own section.
        QVERIFY(console.Window().close());
        web->close();
        QVERIFY(!web->isVisible());
        const QString settings = console.Folder.SettingsFile();
        QCOMPARE(ReadSetting("MAIN", "LastPort", settings), QString::number(consoleServer.Port()));
        QCOMPARE(ReadSetting("MARBREL", "LastPort", settings), QString::number(statsServer.Port()));
        QVERIFY(!FileBytes(settings).contains("secret"));
        QVERIFY(m_messages->Messages.isEmpty());
    }

private:
    std::unique_ptr<MessageRecorder> m_messages;
};

QTEST_MAIN(TestConsoleBesideStats)
#include "test_console_stress_with_stats.moc"
