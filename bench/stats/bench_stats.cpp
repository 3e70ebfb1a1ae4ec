// Figures for the statistics program: the extraction and the page writer alone, then through
// the window, from a "users" datagram on the wire to the page replaced on disk, one at a time
// and in a burst of 10,000.
#include "benchtimer.h"
#include "endpoint.h"
#include "frmweb.h"
#include "playerlist.h"
#include "practiceserver.h"
#include "protocol.h"
#include "remotesession.h"
#include "resident.h"
#include "serverreply.h"
#include "statspage.h"
#include "unattended.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QUdpSocket>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

// The window polling a server played by a plain socket, which replies with whatever it is told.
struct Rig {
    QTemporaryDir dir;
    QUdpSocket server;
    QHostAddress client;
    quint16 clientPort = 0;
    frmWeb window{dir.filePath(QStringLiteral("rcon.ini"))};
    QLabel *status = window.findChild<QLabel *>(QStringLiteral("lblStatus"));
    int handled = 0;   // datagrams the window took in
    bool said = false; // the session has said which protocol the server speaks
    QTimer wake;       // keeps the waits below from sleeping through a datagram the system dropped

    bool Start()
    {
        if (!server.bind(QHostAddress::LocalHost, 0))
            return false;
        const std::pair<const char *, QString> boxes[] = {{"txtIP", QStringLiteral("127.0.0.1")},
                                                          {"txtPort", QString::number(server.localPort())},
                                                          {"txtPoll", QStringLiteral("0")},
                                                          {"txtHN", QStringLiteral("Benchmark")},
                                                          {"txtPassword", QStringLiteral("bench-secret")},
                                                          {"txtDir", dir.path()}};
        for (const auto &[box, text] : boxes)
            window.findChild<QLineEdit *>(QLatin1String(box))->setText(text);
        QObject::connect(window.findChild<DatagramEndpoint *>(QStringLiteral("wsk2")), &DatagramEndpoint::DataArrival,
                         [this] { ++handled; });
        QObject::connect(window.findChild<RemoteSession *>(), &RemoteSession::SessionNote, [this] { said = true; });
        wake.start(50);
        window.findChild<QPushButton *>(QStringLiteral("cmdStart"))->click();
        if (!server.waitForReadyRead(5000))
            return false;
        const QNetworkDatagram request = server.receiveDatagram();
        client = request.senderAddress();
        clientPort = static_cast<quint16>(request.senderPort());
        return true;
    }

    void Send(const QByteArray &datagram) { server.writeDatagram(datagram, client, clientPort); }

    // Whether the window said it wrote the page since the last look.
    bool PageWritten()
    {
        const bool written = status->text().contains(QLatin1String("Page written"));
        status->clear();
        return written;
    }

    // Waits until the session has said which protocol the server speaks, at most waitMs.
    void WaitForSaid(int waitMs)
    {
        const QDeadlineTimer deadline(waitMs);
        while (!said && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // Waits until the window has handled `count` datagrams in all, or nothing came for a while.
    void WaitFor(int count, int quietMs = 2000)
    {
        int seen = handled;
        QDeadlineTimer quiet(quietMs);
        while (handled < count && !quiet.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (handled != seen) {
                seen = handled;
                quiet.setRemainingTime(quietMs);
            }
        }
    }
};

double ProcessCpuUs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

} // namespace

// With --smoke every figure once, in its smallest size.
int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const Unattended unattended(out);

    const QByteArray users = PacketPrefix + 'l' + PracticeUsersText(10) + '\0' + '\0';
    const QByteArray cleaned = ReadServerDatagram(users).Text;
    const QByteArray body = ExtractPlayerList(cleaned);
    out << "extraction: ReadPlayerList of a ten-player list (" << users.size()
        << " bytes): " << MicrosecondsPerRun(Sized(20000, 100), [&] { ReadPlayerList(cleaned); }) << " us\n";
    const PageStamp stamp = StampFor(QDateTime::currentDateTime(), QLocale::system());
    out << "page: StatsPageText: " << MicrosecondsPerRun(Sized(20000, 100), [&] {
        StatsPageText(QStringLiteral("Benchmark"), body, stamp);
    }) << " us\n";
    QTemporaryDir scratch;
    const QString path = StatsPagePath(scratch.path());
    const QByteArray page = StatsPageText(QStringLiteral("Benchmark"), body, stamp);
    const double saveUs = MicrosecondsPerRun(Sized(500, 5), [&] {
        if (const auto failure = SaveStatsPage(path, page))
            FailBenchmark(QStringLiteral("the page could not be written: ") + *failure);
    });
    // The least any program can do for the same page: write a copy beside, flush it, rename it
    // over the page, flush the folder.
    const QByteArray bareName = QFile::encodeName(path);
    const QByteArray bareCopy = QFile::encodeName(scratch.filePath(QStringLiteral(".bare-copy")));
    const QByteArray bareFolder = QFile::encodeName(scratch.path());
    double bareCpuUs = 0;
    const double cpuBefore = ProcessCpuUs();
    const int bareRuns = Sized(500, 5);
    const double bareUs = MicrosecondsPerRun(bareRuns, [&] {
        const int file = ::open(bareCopy.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool done = file >= 0 && ::write(file, page.constData(), size_t(page.size())) == page.size() &&
                          ::fsync(file) == 0 && ::close(file) == 0 &&
                          ::rename(bareCopy.constData(), bareName.constData()) == 0;
        const int folder = ::open(bareFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (!done || folder < 0 || ::fsync(folder) != 0 || ::close(folder) != 0)
            FailBenchmark(QStringLiteral("the bare write of the page failed"));
    });
    bareCpuUs = (ProcessCpuUs() - cpuBefore) / bareRuns;
    out << "page: SaveStatsPage (write beside, flush to disk, rename): " << saveUs << " us; bare write+fsync+rename "
        << "(+fsync of the folder) " << bareUs << " us, " << bareCpuUs << " us of processor time; SaveStatsPage "
        << QString::number(saveUs / bareUs, 'f', 2) << " times the bare\n";
    out.flush();

    Rig rig;
    if (!rig.Start())
        FailBenchmark(QStringLiteral("the window did not start polling the stand-in server"));
    // The first datagram also tells the session which protocol the server speaks, and the window
    // says so where it says a page was written: not counted, nor what comes before that is said.
    rig.Send(users);
    rig.WaitFor(1);
    rig.WaitForSaid(2000);

    // One at a time: each datagram goes out only once the previous one's page is on disk.
    const int roundTrips = Sized(1000, 20);
    const int handledBefore = rig.handled;
    int pages = 0;
    rig.PageWritten();
    QElapsedTimer clock;
    clock.start();
    const double roundTripCpuBefore = ProcessCpuUs();
    for (int i = 0; i < roundTrips; ++i) {
        rig.Send(users);
        rig.WaitFor(rig.handled + 1);
        pages += rig.PageWritten();
    }
    const double roundTripUs = clock.nsecsElapsed() / 1000.0 / roundTrips;
    const double roundTripCpuUs = (ProcessCpuUs() - roundTripCpuBefore) / roundTrips;
    if (rig.handled - handledBefore != roundTrips || pages != roundTrips)
        FailBenchmark(QStringLiteral("of %1 datagrams sent one at a time the window took in %2 and wrote %3 pages")
                          .arg(roundTrips)
                          .arg(rig.handled - handledBefore)
                          .arg(pages));
    out << "window: datagram to page written, one at a time: " << roundTripUs << " us per datagram (" << roundTrips
        << " datagrams, " << pages << " pages); against SaveStatsPage alone "
        << QString::number(roundTripUs / saveUs, 'f', 2) << " times, against the bare write "
        << QString::number(roundTripUs / bareUs, 'f', 2) << " times; processor time of the whole process (the "
        << "stand-in server's sending included) " << roundTripCpuUs << " us a poll, against the bare write's "
        << bareCpuUs << " us: " << QString::number(roundTripCpuUs / bareCpuUs, 'f', 2) << " times\n";
    out.flush();

    // The burst, sent in rounds that the socket's receive buffer can hold.
    const int burst = Sized(10000, 400);
    const int round = Sized(500, 200);
    const qint64 residentBefore = ResidentKiB();
    const int handledBeforeBurst = rig.handled;
    clock.restart();
    for (int sent = 0; sent < burst; sent += round) {
        for (int i = 0; i < round; ++i)
            rig.Send(users);
        rig.WaitFor(handledBeforeBurst + sent + round);
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    const qint64 residentAfter = ResidentKiB();
    out << "window: burst of " << burst << " users datagrams in rounds of " << round << ": "
        << rig.handled - handledBeforeBurst << " handled, each writing the page, " << seconds << " s ("
        << seconds * 1e6 / burst << " us each); resident memory " << residentBefore << " KiB before, " << residentAfter
        << " KiB after\n";
    out.flush();

    // The same burst at once: what the system cannot buffer while pages are written is dropped
    // before the program sees it; every datagram that arrives is handled.
    const int handledBeforeFlood = rig.handled;
    clock.restart();
    for (int i = 0; i < burst; ++i)
        rig.Send(users);
    rig.WaitFor(handledBeforeFlood + burst, 1000);
    out << "window: burst of " << burst << " sent at once: " << rig.handled - handledBeforeFlood
        << " delivered by the system and handled; resident memory " << ResidentKiB() << " KiB after\n";
    return 0;
}
