/*
 * Starts the two built programs as child processes and checks their exit code, standard output and
 * standard error against a table. The data function adds eight rows for each program; QtTest then
 * calls answersOrRefuses once for each row, which passes the row to Run and compares the Outcome.
 * The folder of the programs is read from the environment variable KESTROW_BIN_DIR at each run, so
 * it must be set before the test starts.
 */
#include <QProcess>
#include <QtTest>

namespace {

struct Outcome {
    // -1 stands for a run that did not end normally. No row expects it, so such a run fails at the
    // first comparison.
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs a program of the build with the arguments; without a display unless asked for the
// offscreen one, so an answer that needed a window would fail to start rather than open one.
Outcome Run(const QString &program, const QStringList &arguments, bool offscreen)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    if (offscreen)
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QDir(qEnvironmentVariable("KESTROW_BIN_DIR")).filePath(program), arguments);
    // False after 60 seconds and also when the program could not be started. The second wait lets
    // a killed child end before its QProcess is destroyed.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // exitCode() means something only after a normal exit, so a crash is turned into -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void answersOrRefuses_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("offscreen");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("standardOutput");
        QTest::addColumn<QByteArray>("standardError");

        const QByteArray version(KESTROW_VERSION);
        const struct {
            const char *program;
            const char *title;
        } programs[] = {{"rcon", "Kestrow"}, {"marbrel", "Marbrel"}};
        for (const auto &[program, title] : programs) {
            const QByteArray versionLine = QByteArray(title) + ' ' + version + '\n';
            // Puts the program into the row's name, as in "rcon --version", because both programs
            // run the same cases. The further columns are streamed in the order of the addColumn
            // calls.
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s %s", program, name) << QString(program);
            };
            row("--version") << QStringList{"--version"} << false << 0 << versionLine << QByteArray();
            row("-v") << QStringList{"-v"} << false << 0 << versionLine << QByteArray();
            row("--help") << QStringList{"--help"} << false << 0 << QByteArray("-v, --version") << QByteArray();
            row("-h") << QStringList{"-h"} << false << 0 << QByteArray("-h, --help") << QByteArray();
            row("Qt's option before --version")
                << QStringList{"-platform", "offscreen", "--version"} << false << 0 << versionLine << QByteArray();
            row("--help-all lists Qt's options")
                << QStringList{"--help-all"} << true << 0 << QByteArray("--platform") << QByteArray();
            row("unknown option") << QStringList{"--connect"} << true << 1 << QByteArray()
                                  << QByteArray("Unknown option 'connect'");
            row("an argument") << QStringList{"127.0.0.1"} << true << 1 << QByteArray()
                               << QByteArray("Unexpected argument '127.0.0.1'");
        }
    }

    void answersOrRefuses()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(bool, offscreen);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, standardOutput);
        QFETCH(QByteArray, standardError);

        const Outcome outcome = Run(program, arguments, offscreen);
        QCOMPARE(outcome.exitCode, exitCode);
        // A text ending in a line feed is the whole output and must match exactly; others, such as
        // "-v, --version", need only occur in the help. An empty text is contained in any output,
        // so the refusals rely on the isEmpty() check at the end.
        if (standardOutput.endsWith('\n'))
            QCOMPARE(outcome.standardOutput, standardOutput);
        else
            QVERIFY2(outcome.standardOutput.contains(standardOutput), outcome.standardOutput.constData());
        QVERIFY2(outcome.standardError.contains(standardError), outcome.standardError.constData());
        if (exitCode != 0)
            QVERIFY(outcome.standardOutput.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
