// The built programs in a POSIX desktop session: started where there is no display, and ended
// by the signals a logout, kill or a terminal's Ctrl+C send. Windows has neither; there the
// end-to-end run under Wine closes the programs as Windows does (scripts/test-windows-e2e).
#include "builtprogram.h"
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TestProgramSession : public QObject
{
    Q_OBJECT

private slots:
    // Started for its window where there is no display: said plainly, not Qt's abort.
    void saysPlainlyThatThereIsNoDisplay_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("console") << "rcon";
        QTest::newRow("statistics") << "marbrel";
    }
    void saysPlainlyThatThereIsNoDisplay()
    {
        QFETCH(QString, program);
        QProcess run;
        run.setProcessEnvironment(WithoutADisplay());
        run.start(BuiltProgram(program));
        QVERIFY(run.waitForFinished(10000));
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), 1);
        QCOMPARE(run.readAllStandardOutput(), QByteArray());
        // Qt's own word on the display it tried comes first; the program's is the last line.
        const QString err = QString::fromLocal8Bit(run.readAllStandardError());
        QVERIFY2(err.endsWith(program + ": no display could be opened: neither DISPLAY nor WAYLAND_DISPLAY is set: "
                                        "this is not a desktop session. Start it from a desktop session, or with "
                                        "QT_QPA_PLATFORM=offscreen to run it without a display.\n"),
                 qPrintable(err));
    }

    // Told to end by the system (a logout, kill), each program closes its window as the close
    // box would, and so saves its settings.
    void savesItsSettingsWhenTheSystemEndsIt_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("console, SIGTERM") << "rcon" << SIGTERM << QByteArray("[MAIN]\r\nLastIP=\r\nLastPort=\r\n");
        QTest::newRow("console, SIGINT") << "rcon" << SIGINT << QByteArray("[MAIN]\r\nLastIP=\r\nLastPort=\r\n");
        QTest::newRow("statistics, SIGHUP")
            << "marbrel" << SIGHUP << QByteArray("[MARBREL]\r\nLastIP=\r\nLastPort=\r\nLastPoll=\r\nLastTitle=\r\n");
    }
    void savesItsSettingsWhenTheSystemEndsIt()
    {
        QFETCH(QString, program);
        QFETCH(int, signalNumber);
        QFETCH(QByteArray, saved);
        // A portable copy of the program, so its settings land in a folder of the test's own.
        QTemporaryDir folder;
        QVERIFY(QFile::copy(BuiltProgram(program), folder.filePath(program)));
        QVERIFY(QFile::copy(ShippedFile("rcon.ini"), folder.filePath("rcon.ini")));
        QVERIFY(QFile::copy(ShippedFile("portable"), folder.filePath("portable")));
        QFile::setPermissions(folder.filePath("rcon.ini"), QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray shipped = FileBytes(folder.filePath("rcon.ini"));

        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        run.setProcessEnvironment(environment);
        run.start(folder.filePath(program));
        QVERIFY(run.waitForStarted());
        QTest::qWait(1000); // its window up and its event loop running
        ::kill(run.processId(), signalNumber);
        QVERIFY(run.waitForFinished(15000));
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), 0);
        const QByteArray after = FileBytes(folder.filePath("rcon.ini"));
        QVERIFY(after.startsWith(shipped));
        QVERIFY2(after.contains(saved), after.constData());
    }

    // A close the system asked for whose save fails ends all the same, with the reason on
    // standard error, instead of waiting on a box nobody will press.
    void saysOnStandardErrorWhenASaveTheSystemAskedForFails_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("console") << "rcon";
        QTest::newRow("statistics") << "marbrel";
    }
    void saysOnStandardErrorWhenASaveTheSystemAskedForFails()
    {
        QFETCH(QString, program);
        QTemporaryDir folder;
        QVERIFY(QFile::copy(BuiltProgram(program), folder.filePath(program)));
        QVERIFY(QFile::copy(ShippedFile("rcon.ini"), folder.filePath("rcon.ini")));
        // An installed copy: the user's folder cannot be made.
        QFile::setPermissions(folder.filePath("rcon.ini"), QFile::ReadOwner);
        QFile blocker(folder.filePath("plain-file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_CONFIG_HOME", folder.filePath("plain-file/config"));
        run.setProcessEnvironment(environment);
        run.start(folder.filePath(program));
        QVERIFY(run.waitForStarted());
        QTest::qWait(1000);
        ::kill(run.processId(), SIGTERM);
        QVERIFY(run.waitForFinished(15000));
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        const QByteArray said = run.readAllStandardError();
        QVERIFY2(said.contains("The settings could not be saved to ") && said.contains("cannot be made"),
                 said.constData());
    }
};

QTEST_GUILESS_MAIN(TestProgramSession)
#include "test_programsession.moc"
