// The built programs themselves, as a user starts them: the command line they answer without a
// window. How they meet a POSIX session (no display, signals) is test_programsession's.
#include "builtprogram.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

class TestProgramStart : public QObject
{
    Q_OBJECT

private slots:
    void answersItsCommandLineWithoutAWindow_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("standardOutput"); // a line it holds
        QTest::addColumn<QString>("standardError");
        for (const QString program : {"rcon", "marbrel"}) {
            const QString title = program == "rcon" ? "Kestrow" : "Marbrel";
            QTest::addRow("%s --version", qPrintable(program))
                << program << QStringList{"--version"} << 0 << title + " 0.0.1"
                << "";
            QTest::addRow("%s -v", qPrintable(program)) << program << QStringList{"-v"} << 0 << title + " 0.0.1"
                                                        << "";
            QTest::addRow("%s --help", qPrintable(program)) << program << QStringList{"--help"} << 0 << "-v, --version"
                                                            << "";
            QTest::addRow("%s -h", qPrintable(program)) << program << QStringList{"-h"} << 0 << "-h, --help"
                                                        << "";
            QTest::addRow("%s --version names the licence", qPrintable(program))
                << program << QStringList{"--version"} << 0
                << "Licence GPL-3.0-or-later: GNU GPL version 3 or later <https://www.gnu.org/licenses/gpl-3.0.html>\n"
                << "";
#ifdef Q_OS_WIN
            // As Windows's own programs take it; elsewhere it is a path, and ignored.
            QTest::addRow("%s /?", qPrintable(program)) << program << QStringList{"/?"} << 0 << "-h, --help"
                                                        << "";
#endif
            QTest::addRow("%s with a Qt option", qPrintable(program))
                << program << QStringList{"-platform", "xcb", "--version"} << 0 << title + " 0.0.1"
                << "";
            QTest::addRow("%s unknown option", qPrintable(program))
                << program << QStringList{"--frobnicate"} << 1 << ""
                << program + ": Unknown option 'frobnicate'.\nTry '" + program + " --help' for more information.\n";
        }
    }
    void answersItsCommandLineWithoutAWindow()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, standardOutput);
        QFETCH(QString, standardError);
        QProcess run;
        // No display at all: a window could not open, so an answer proves none was tried.
        run.setProcessEnvironment(WithoutADisplay());
        run.start(BuiltProgram(program), arguments);
        run.setTextModeEnabled(true); // Windows ends the lines with CR LF
        QVERIFY(run.waitForFinished(10000));
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), exitCode);
        const QString out = QString::fromLocal8Bit(run.readAllStandardOutput());
        QVERIFY2(out.contains(standardOutput), qPrintable(out));
        const QString err = QString::fromLocal8Bit(run.readAllStandardError());
        QCOMPARE(err, standardError);
    }
};

QTEST_GUILESS_MAIN(TestProgramStart)
#include "test_programstart.moc"
