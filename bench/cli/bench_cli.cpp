// One `status` from start to exit, as a script runs it: the command-line client with the protocol
// given and found by itself, beside Debian's rconclt and the npm rcon client doing the same, and
// the bare start-up of the interpreters those run on. Every case runs in turns with the others
// against the practice server in this process.
#include "practiceserver.h"
#include "unattended.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

const QByteArray Password("bench-secret");

struct Case {
    QString name;
    QString program;
    QStringList arguments;
    QByteArray expected; // in standard output; empty for a bare start-up
    QList<double> ms = {};
};

// Runs the program to its end while the event loop serves the practice servers; its time from
// start to exit in milliseconds.
double RunOnce(const Case &run)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RCON_PASSWORD"), QString::fromLatin1(Password));
    process.setProcessEnvironment(environment);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    process.start(run.program, run.arguments);
    loop.exec();
    const double ms = clock.nsecsElapsed() / 1e6;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        FailBenchmark(QStringLiteral("%1 did not end in 20 seconds").arg(run.name));
    }
    const QByteArray out = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !out.contains(run.expected))
        FailBenchmark(QStringLiteral("%1 ended with status %2, printing %3 and saying %4")
                          .arg(run.name)
                          .arg(process.exitCode())
                          .arg(QString::fromUtf8(out.left(200)), QString::fromUtf8(process.readAllStandardError())));
    return ms;
}

std::unique_ptr<PracticeServer> StartServer(ServerProtocol protocol, int loginAnswerGapMs = 0)
{
    PracticeServerOptions options;
    options.password = Password;
    options.protocol = protocol;
    options.loginAnswerGapMs = loginAnswerGapMs;
    auto server = std::make_unique<PracticeServer>(options);
    if (!server->Start())
        FailBenchmark(QStringLiteral("the practice server did not start: ") + server->StartErrorText());
    return server;
}

QString At(const PracticeServer &server)
{
    return QStringLiteral("127.0.0.1:%1").arg(server.Port());
}

double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Why the npm client cannot be measured here, or nothing when it can.
QString PeerMissing(const QString &node, const QString &folder)
{
    if (node.isEmpty())
        return QStringLiteral("node is not on the PATH");
    if (folder.isEmpty())
        return QStringLiteral("KESTROW_PEER_DIR is not set (KESTROW_PEER_DIR=$(bench/peer/install-rcon-peer))");
    QFile package(folder + QStringLiteral("/node_modules/rcon/package.json"));
    if (!package.open(QIODevice::ReadOnly))
        return QStringLiteral("no npm package rcon in ") + folder;
    const QString version =
        QJsonDocument::fromJson(package.readAll()).object().value(QStringLiteral("version")).toString();
    return version == QLatin1String("1.1.0")
               ? QString()
               : QStringLiteral("the npm package rcon in %1 is %2, not 1.1.0").arg(folder, version);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QTextStream out(stdout);
    Unattended unattended(out);

    const auto udp = StartServer(ServerProtocol::Udp);
    const auto tcp = StartServer(ServerProtocol::Tcp);
    const auto both = StartServer(ServerProtocol::Both);
    // rconclt reads each packet through a buffer of its own and loses the login's answer when it
    // comes together with the empty packet before it, as Source servers send the two: it waits for
    // ever. Against this server the answer comes 10 ms later, for it and for kestrow-cli beside it.
    constexpr int GapMs = 10;
    const auto gapped = StartServer(ServerProtocol::Tcp, GapMs);
    const QString cli = QStringLiteral(KESTROW_CLI_PROGRAM);
    QList<Case> cases{
        {"kestrow-cli --protocol udp, GoldSrc server", cli, {"--protocol", "udp", At(*udp), "status"}, "3 users"},
        {"kestrow-cli auto, GoldSrc server (TCP refused)", cli, {At(*udp), "status"}, "3 users"},
        {"kestrow-cli --protocol tcp, Source server", cli, {"--protocol", "tcp", At(*tcp), "status"}, "#end"},
        {"kestrow-cli auto, Source server", cli, {At(*tcp), "status"}, "#end"},
        // The challenge is answered before the login would go: such a server is spoken to over UDP.
        {"kestrow-cli auto, server on UDP and TCP", cli, {At(*both), "status"}, "3 users"},
        {"kestrow-cli --version (start-up alone)", cli, {"--version"}, "Kestrow"},
    };
    QStringList skipped;
    if (const QString rconclt = QStandardPaths::findExecutable(QStringLiteral("rconclt")); rconclt.isEmpty())
        skipped << QStringLiteral("Debian's rconclt: not installed (apt-get install rcon)");
    else {
        cases.append({"Debian's rconclt (TCP only), login answer 10 ms late",
                      rconclt,
                      {QString::fromLatin1(Password) + u'@' + At(*gapped), "status"},
                      "#end"});
        cases.append({"kestrow-cli --protocol tcp, login answer 10 ms late",
                      cli,
                      {"--protocol", "tcp", At(*gapped), "status"},
                      "#end"});
    }
    // The interpreter rconclt runs on, as its first line names it.
    if (QFile::exists(QStringLiteral("/usr/bin/python3")))
        cases.append({"bare /usr/bin/python3 -c pass", QStringLiteral("/usr/bin/python3"), {"-c", "pass"}, {}});
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString peer = qEnvironmentVariable("KESTROW_PEER_DIR");
    if (const QString missing = PeerMissing(node, peer); !missing.isEmpty()) {
        skipped << QStringLiteral("npm rcon 1.1.0: ") + missing;
    } else {
        const QString script = QStringLiteral(KESTROW_SOURCE_DIR "/bench/peer/one-status.js");
        cases.append({"npm rcon 1.1.0 udp, GoldSrc server",
                      node,
                      {script, peer, QString::number(udp->Port()), "udp", QString::fromLatin1(Password)},
                      "users"});
        cases.append({"npm rcon 1.1.0 tcp, Source server",
                      node,
                      {script, peer, QString::number(tcp->Port()), "tcp", QString::fromLatin1(Password)},
                      "#end"});
    }
    if (!node.isEmpty())
        cases.append({"bare node -e 0", node, {"-e", "0"}, {}});

    // The first round warms the page cache and is not counted.
    const int rounds = Sized(21, 1);
    for (int round = -1; round < rounds; ++round) {
        for (Case &run : cases) {
            const double ms = RunOnce(run);
            if (round >= 0)
                run.ms.append(ms);
        }
    }
    out << "One status from start to exit, " << rounds << " runs of each in turns (milliseconds):\n";
    for (const Case &run : std::as_const(cases))
        out << QStringLiteral("  %1: median %2, fastest %3\n")
                   .arg(run.name, -52)
                   .arg(Median(run.ms), 0, 'f', 1)
                   .arg(*std::min_element(run.ms.begin(), run.ms.end()), 0, 'f', 1);
    for (const QString &why : std::as_const(skipped))
        out << "  skipped: " << why << "\n";
    out.flush();
    return 0;
}
