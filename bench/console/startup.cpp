#include "startup.h"

#include "unattended.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

// What the widgets' repaint manager logs when it paints the window for the first time.
const QByteArray FirstPaint = "Painting and flushing";

double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// A program folder: the console, the shipped rcon.ini and the command file. The program finds
// both files beside itself.
bool MakeProgramFolder(const QString &folder, const QByteArray &commandFile)
{
    const QString program = QDir(folder).filePath(QStringLiteral("rcon"));
    QFile commands(QDir(folder).filePath(QStringLiteral("comms.txt")));
    return QFile::copy(QStringLiteral(KESTROW_RCON_PROGRAM), program) &&
           QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
           QFile::copy(QStringLiteral(KESTROW_SOURCE_DIR "/data/rcon.ini"),
                       QDir(folder).filePath(QStringLiteral("rcon.ini"))) &&
           commands.open(QIODevice::WriteOnly) && commands.write(commandFile) == commandFile.size();
}

// From the start of the program to its first paint, in milliseconds; -1 when it never painted.
double MillisecondsToFirstPaint(const QString &folder, const QProcessEnvironment &environment)
{
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setReadChannel(QProcess::StandardError);
    QByteArray said;
    double milliseconds = -1;
    QElapsedTimer clock;
    clock.start();
    program.start(QDir(folder).filePath(QStringLiteral("rcon")), {});
    while (milliseconds < 0 && program.waitForReadyRead(10000)) {
        said += program.readAllStandardError();
        if (said.contains(FirstPaint))
            milliseconds = clock.nsecsElapsed() / 1e6;
    }
    program.kill();
    program.waitForFinished();
    return milliseconds;
}

} // namespace

void BenchProgramStartUp(QTextStream &out, const QByteArray &commandFile)
{
    QTemporaryDir root;
    const QString full = root.filePath(QStringLiteral("full"));
    const QString empty = root.filePath(QStringLiteral("empty"));
    const QString home = root.filePath(QStringLiteral("home"));
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    for (const QString &folder : {full, empty, home, runtime})
        QDir().mkpath(folder);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!MakeProgramFolder(full, commandFile) || !MakeProgramFolder(empty, {}))
        FailBenchmark(QStringLiteral("program start-up: the program folders could not be made in ") + root.path());
    // Offscreen, with a home of its own; the repaint manager says when it paints.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.widgets.painting=true"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        environment.remove(QLatin1String(variable));

    const int warmUpRuns = Sized(3, 0);
    const int runs = Sized(25, 1);
    QList<double> fullMs;
    QList<double> emptyMs;
    for (int run = 0; run < warmUpRuns + runs; ++run) {
        // Taken in turns, so that whatever else the machine does weighs on both alike.
        const double withList = MillisecondsToFirstPaint(full, environment);
        const double withoutList = MillisecondsToFirstPaint(empty, environment);
        if (withList < 0 || withoutList < 0)
            FailBenchmark(QStringLiteral("program start-up: the program did not paint its window within 10 s"));
        if (run >= warmUpRuns) {
            fullMs.append(withList);
            emptyMs.append(withoutList);
        }
    }
    const double fullMedian = Median(fullMs);
    const double emptyMedian = Median(emptyMs);
    const double fullBest = *std::min_element(fullMs.cbegin(), fullMs.cend());
    const double emptyBest = *std::min_element(emptyMs.cbegin(), emptyMs.cend());
    out << "program start-up (offscreen, start to first paint, " << runs << " runs of each in turns): median "
        << QString::number(fullMedian, 'f', 1) << " ms with a comms.txt of " << commandFile.count('\n') << " lines, "
        << QString::number(emptyMedian, 'f', 1) << " ms with an empty one, ratio "
        << QString::number(fullMedian / emptyMedian, 'f', 2) << "; fastest " << QString::number(fullBest, 'f', 1)
        << " ms and " << QString::number(emptyBest, 'f', 1) << " ms, ratio "
        << QString::number(fullBest / emptyBest, 'f', 2) << "\n";
}
