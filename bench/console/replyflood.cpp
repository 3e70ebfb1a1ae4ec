#include "replyflood.h"

#include "barereceiver.h"
#include "consoletext.h"
#include "endpoint.h"
#include "endpointport.h"
#include "floodsender.h"
#include "kerneldrops.h"
#include "protocol.h"
#include "remotesession.h"
#include "resident.h"
#include "shownconsole.h"
#include "unattended.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <malloc.h>
#include <time.h>

#include <optional>

namespace {

// The console is flooded until its log holds this many characters (a full log, in the full run),
// or has begun to drop its oldest lines; the others for a time.
qint64 LogCharacters()
{
    return Sized<qint64>(ReplyLogLines::MostCharacters, 1024 * 1024);
}
constexpr int LongestFloodMs = 60000;
int PeerFloodMs()
{
    return Sized(3000, 300);
}
// The receiver has taken in what it will once nothing arrived for this long after the flood.
constexpr int QuietMs = 300;

struct FloodFigures {
    int senderThreads = 0;
    qint64 sent = 0;
    qint64 refused = 0;                 // by the sender's own socket
    double sentSeconds = 0;             // from the sender's first reply to its last
    std::optional<qint64> backlogDrops; // by the kernel on the way in, before any socket
    std::optional<qint64> dropped;      // by the kernel at the receiver's full buffer
    qint64 counted = 0;                 // what the receiver itself counted
    double seconds = 0;                 // from the first datagram taken in to the last
    double threadSeconds = 0;           // of the receiving thread's processor time in that span
    std::optional<qint64> foundEmpty;   // times the receiver found nothing to read during the flood
    qint64 logCharacters = 0;
    qint64 residentGrowth = 0;
    qint64 TakenIn() const { return dropped ? sent - *dropped : counted; }
    double PerSecond() const { return seconds > 0 ? TakenIn() / seconds : 0; }
    double SentPerSecond() const { return sentSeconds > 0 ? sent / sentSeconds : 0; }
    // The figure is the receiver's only if the sender gave it more than it took in, by more than
    // the odd burst, and what it could not take in was lost at its own buffer, not at the sender
    // or on the way. A receiver that counts its waits must also have hardly ever waited: ten
    // times a second, each for at most one batch of the sender's, is under a thousandth of its time.
    bool SenderOutran() const
    {
        return dropped && *dropped >= sent / 10 && refused == 0 && backlogDrops.value_or(0) == 0 &&
               SentPerSecond() > PerSecond() && foundEmpty.value_or(0) <= 10 * seconds;
    }
};

// What the sender did, and what the kernel dropped on the way since before it started.
void TakeSenderFigures(FloodFigures &figures, const FloodSender &sender, std::optional<qint64> backlogBefore)
{
    figures.senderThreads = sender.Threads();
    figures.sent = sender.Sent();
    figures.refused = sender.Refused();
    figures.sentSeconds = sender.FloodSeconds();
    if (const auto backlogAfter = BacklogDrops(); backlogBefore && backlogAfter)
        figures.backlogDrops = *backlogAfter - *backlogBefore;
}

qint64 ResidentBytes()
{
    return ResidentKiB() * 1024;
}

// The processor time of the calling thread: unlike the time on the clock, hardly moved by
// whatever else the machine runs.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Floods a shown console until its log holds the characters (or the time is up), and lets it
// take in what is left in its buffer.
FloodFigures FloodConsole()
{
    FloodFigures figures;
    FloodSender sender;
    auto console = std::make_unique<ShownConsole>();
    frmMain &window = console->window;
    ReplyLog *log = console->log;
    auto *endpoint = window.findChild<DatagramEndpoint *>(QStringLiteral("wsk"));
    qint64 arrivals = 0;
    bool logFull = false;
    QObject::connect(log, &ReplyLog::OldestDropped, &window, [&logFull] { logFull = true; });
    QElapsedTimer sinceFirst;
    qint64 lastNs = 0;
    double firstThreadSeconds = 0;
    QObject::connect(endpoint, &DatagramEndpoint::DataArrival, &window, [&] {
        if (arrivals++ == 1) { // the first is the challenge reply
            sinceFirst.start();
            firstThreadSeconds = ThreadSeconds();
        } else if (arrivals > 1) {
            lastNs = sinceFirst.nsecsElapsed();
        }
    });
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    malloc_trim(0); // what an earlier flood freed goes back to the system before the count
    const qint64 residentBefore = ResidentBytes();

    const std::optional<qint64> backlogBefore = BacklogDrops();
    sender.Start();
    window.findChild<QLineEdit *>(QStringLiteral("txtIP"))->setText(QStringLiteral("127.0.0.1"));
    window.findChild<QLineEdit *>(QStringLiteral("txtPort"))->setText(QString::number(sender.Port()));
    window.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QStringLiteral("bench-secret"));
    window.findChild<QPushButton *>(QStringLiteral("cmdConnect"))->click();

    QEventLoop loop;
    QTimer watch;
    QElapsedTimer flood;
    flood.start();
    qint64 arrivalsAtLastLook = -1;
    QElapsedTimer quiet;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (logFull || log->CharacterCount() >= LogCharacters() || flood.elapsed() > LongestFloodMs)
            sender.Stop();
        if (arrivals != arrivalsAtLastLook) {
            arrivalsAtLastLook = arrivals;
            quiet.start();
        } else if (!sender.Flooding() && quiet.elapsed() > QuietMs) {
            loop.quit();
        }
    });
    watch.start(20);
    loop.exec();
    // Waiting takes no processor time, so this is what the flood cost the thread.
    const double lastThreadSeconds = ThreadSeconds();
    sender.Wait();

    TakeSenderFigures(figures, sender, backlogBefore);
    figures.dropped = KernelDrops(LocalPortOf(*endpoint)); // a socket bound at Connect: all its drops
    figures.counted = arrivals - 1;
    figures.seconds = lastNs / 1e9;
    figures.threadSeconds = lastThreadSeconds - firstThreadSeconds;
    figures.logCharacters = log->CharacterCount();
    figures.residentGrowth = ResidentBytes() - residentBefore;
    if (figures.counted <= 0)
        FailBenchmark(QStringLiteral("reply flood: the console took in no reply (its challenge: %1)")
                          .arg(sender.ClientPort() != 0 ? QStringLiteral("asked for") : QStringLiteral("never asked")));
    console.reset();
    malloc_trim(0);
    return figures;
}

// Why the peer client cannot be measured here, or nothing when it can.
std::optional<QString> PeerMissing(const QString &node, const QString &peerFolder)
{
    if (node.isEmpty())
        return QStringLiteral("node is not on the PATH");
    if (peerFolder.isEmpty())
        return QStringLiteral("KESTROW_PEER_DIR is not set (KESTROW_PEER_DIR=$(bench/peer/install-rcon-peer) make "
                              "bench installs the npm package rcon 1.1.0 into a temporary folder)");
    QFile package(QDir(peerFolder).filePath(QStringLiteral("node_modules/rcon/package.json")));
    if (!package.open(QIODevice::ReadOnly))
        return QStringLiteral("no npm package rcon in ") + peerFolder;
    const QString version =
        QJsonDocument::fromJson(package.readAll()).object().value(QStringLiteral("version")).toString();
    if (version != QLatin1String("1.1.0"))
        return QStringLiteral("the npm package rcon in %1 is %2, not 1.1.0").arg(peerFolder, version);
    return std::nullopt;
}

// The npm package's client against the same sender, counting its 'response' events.
std::optional<FloodFigures> FloodPeer(const QString &node, const QString &peerFolder, QString &trouble)
{
    FloodSender sender;
    const std::optional<qint64> backlogBefore = BacklogDrops();
    sender.Start();
    QProcess client;
    client.start(node, {QStringLiteral(KESTROW_SOURCE_DIR "/bench/peer/count-responses.js"), peerFolder,
                        QString::number(sender.Port()), QString::number(QuietMs * 4)});
    // The client must say how it did, however long the flood: never left waiting.
    if (!client.waitForStarted()) {
        trouble = QStringLiteral("node did not start");
        return std::nullopt;
    }
    QElapsedTimer clock;
    clock.start();
    while (!sender.Flooding() && clock.elapsed() < 10000)
        QThread::msleep(5);
    QThread::msleep(PeerFloodMs());
    sender.Stop();
    sender.Wait();
    QThread::msleep(QuietMs); // the client takes in what is left; its socket is still open
    FloodFigures figures;
    TakeSenderFigures(figures, sender, backlogBefore);
    figures.dropped = KernelDrops(sender.ClientPort());
    if (!client.waitForFinished(20000)) {
        client.kill();
        trouble = QStringLiteral("the client did not finish");
        return std::nullopt;
    }
    // "responses N seconds S errors E"
    const QList<QByteArray> words = client.readAllStandardOutput().simplified().split(' ');
    if (words.size() < 6 || words.at(0) != "responses") {
        trouble =
            QStringLiteral("the client said nothing useful: ") + QString::fromLocal8Bit(client.readAllStandardError());
        return std::nullopt;
    }
    figures.counted = words.at(1).toLongLong();
    figures.seconds = words.at(3).toDouble();
    return figures;
}

// A plain recvmmsg loop against the same sender: the most a client could take in here.
std::optional<FloodFigures> FloodBare(QString &trouble)
{
    FloodSender sender;
    BareReceiver receiver(sender.Port());
    const std::optional<qint64> backlogBefore = BacklogDrops();
    sender.Start();
    if (!receiver.Challenge(10000)) {
        trouble = QStringLiteral("no challenge reply came");
        return std::nullopt;
    }
    receiver.Count(PeerFloodMs(), QuietMs, [&sender] { sender.Stop(); });
    sender.Wait();
    FloodFigures figures;
    TakeSenderFigures(figures, sender, backlogBefore);
    figures.dropped = KernelDrops(receiver.Port());
    figures.counted = receiver.Counted();
    figures.seconds = receiver.Seconds();
    figures.foundEmpty = receiver.FoundEmpty();
    return figures;
}

QString Threads(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" thread") : QStringLiteral(" threads"));
}

QString Share(qint64 part, qint64 whole)
{
    return QString::number(100.0 * part / qMax<qint64>(whole, 1), 'f', 1) + QStringLiteral(" %");
}

void Report(QTextStream &out, const char *name, const FloodFigures &figures)
{
    const auto known = [](const std::optional<qint64> &count) {
        return count ? QString::number(*count) : QStringLiteral("an unknown number");
    };
    out << "  " << name << ": " << qRound64(figures.PerSecond()) << " datagrams per second taken in\n";
    out << "    sender (" << Threads(figures.senderThreads) << "): " << figures.sent << " sent over "
        << QString::number(figures.sentSeconds, 'f', 2) << " s, " << qRound64(figures.SentPerSecond())
        << " per second; " << figures.refused << " refused by its socket, " << known(figures.backlogDrops)
        << " dropped by the kernel on the way in (/proc/net/softnet_stat)\n";
    out << "    receiver: " << known(figures.dropped) << " dropped by the kernel at its full buffer ("
        << (figures.dropped ? Share(*figures.dropped, figures.sent) : QStringLiteral("?")) << " of sent), "
        << figures.TakenIn() << " taken in, " << figures.counted << " counted by the receiver, over "
        << QString::number(figures.seconds, 'f', 2) << " s";
    if (figures.threadSeconds > 0)
        out << "; " << QString::number(1e6 * figures.threadSeconds / qMax<qint64>(figures.counted, 1), 'f', 1)
            << " us of the window's thread per datagram";
    if (figures.foundEmpty)
        out << "; found its buffer empty " << *figures.foundEmpty << " times during the flood";
    out << "\n";
    if (figures.SenderOutran())
        out << "    the sender outran it: " << QString::number(figures.SentPerSecond() / figures.PerSecond(), 'f', 1)
            << " times its rate, and what it did not take in was dropped at its own buffer, none at the sender\n";
    else
        out << "    THE SENDER DID NOT OUTRUN IT (under a tenth dropped at the receiver, some lost at the sender, "
               "or the receiver waited for it): "
               "this figure is the sender's as much as the receiver's\n";
}

void ReportMemory(QTextStream &out, const char *name, const FloodFigures &figures)
{
    const double perCharacter = static_cast<double>(figures.residentGrowth) / qMax<qint64>(figures.logCharacters, 1);
    out << "  " << name << ": resident memory grew " << QString::number(figures.residentGrowth / 1048576.0, 'f', 1)
        << " MB for " << QString::number(figures.logCharacters / 1048576.0, 'f', 1)
        << " M characters of log, whose text as UTF-16 is "
        << QString::number(2 * figures.logCharacters / 1048576.0, 'f', 1)
        << " MB: " << QString::number(perCharacter, 'f', 2) << " bytes per character, "
        << QString::number(perCharacter / 2, 'f', 2) << " times the text\n";
}

} // namespace

void BenchReplyFlood(QTextStream &out)
{
    const FloodSender probe; // for how the senders below send
    out << "reply flood: a sender on 127.0.0.1 (" << Threads(probe.Threads()) << " sharing one socket, each sending "
        << FloodSender::Batch
        << (probe.Segmenting() ? " replies at a time cut from one buffer (UDP_SEGMENT))" : " replies to a sendmmsg)")
        << " answers the challenge, then sends " << FloodSender::ReplyBytes
        << "-byte print replies as fast as it can, to the console until its log holds "
        << QString::number(LogCharacters() / 1048576.0, 'g', 3) << " M characters, to the others for "
        << QString::number(PeerFloodMs() / 1000.0, 'g', 3)
        << " s; taken in = sent minus what the kernel dropped at the receiver's full buffer "
           "(/proc/net/udp), over the time from the first datagram taken in to the last\n";
    out.flush();
    // The console first, in a fresh process, so that what the others leave cannot lower its count.
    const FloodFigures console = FloodConsole();
    Report(out, "console, the replies of each pass inserted at once", console);
    out.flush();

    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString peerFolder = qEnvironmentVariable("KESTROW_PEER_DIR");
    QString trouble;
    std::optional<FloodFigures> peer;
    if (const auto missing = PeerMissing(node, peerFolder))
        out << "  peer client (npm rcon 1.1.0): skipped: " << *missing << "\n";
    else if ((peer = FloodPeer(node, peerFolder, trouble)))
        Report(out, "peer client (npm rcon 1.1.0 on Node.js, 'response' events)", *peer);
    else
        FailBenchmark(QStringLiteral("reply flood: the peer client in %1: %2").arg(peerFolder, trouble));
    out.flush();

    const std::optional<FloodFigures> bare = FloodBare(trouble);
    if (!bare)
        FailBenchmark(QStringLiteral("reply flood: the bare receiver: ") + trouble);
    Report(out, "bare receiver (a plain recvmmsg loop, 64 to a call, counting and nothing else)", *bare);

    const auto ratio = [](const FloodFigures &part, const std::optional<FloodFigures> &whole) {
        if (!whole)
            return QStringLiteral("-");
        const bool counts = part.SenderOutran() && whole->SenderOutran();
        return QString::number(part.PerSecond() / qMax(whole->PerSecond(), 1.0), 'f', 3) +
               (counts ? QString() : QStringLiteral(" (does not count: a sender held a receiver back)"));
    };
    out << "  ratios of datagrams taken in per second: console/peer " << ratio(console, peer) << ", console/bare "
        << ratio(console, bare) << ", peer/bare " << (peer ? ratio(*peer, bare) : QStringLiteral("-")) << "\n";
    ReportMemory(out, "memory of the console's log", console);
}
