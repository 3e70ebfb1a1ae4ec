// Figures for the statistics program: the extraction and the page writer alone, then through
// the window, from a "users" datagram on the wire to the page replaced on disk, one at a time
// and in a burst of 10,000.
#include "benchtimer.h"
#include "endpoint.h"
#include "frmweb.h"
#include "playerlist.h"
#include "practiceserver.h"
#include "protocol.h"
#include "resident.h"
#include "serverreply.h"
#include "statspage.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QUdpSocket>

namespace {

// The window polling a server played by a plain socket, which replies with whatever it is told.
struct Rig {
    QTemporaryDir dir;
    QUdpSocket server;
    QHostAddress client;
    quint16 clientPort = 0;
    frmWeb window{dir.filePath(QStringLiteral("rcon.ini"))};
    int handled = 0; // datagrams the window took in
    int pages = 0;   // pages it wrote (the page clock is read once per page)
    QTimer wake;     // keeps the waits below from sleeping through a datagram the system dropped

    bool Start()
    {
        if (!server.bind(QHostAddress::LocalHost, 0))
            return false;
        const std::pair<const char *, QString> boxes[] = {{"txtIP", QStringLiteral("127.0.0.1")},
                                                          {"txtPort", QString::number(server.localPort())},
                                                          {"txtPoll", QStringLiteral("0")},
                                                          {"txtHN", QStringLiteral("Benchmark")},
                                                          {"txtDir", dir.path()}};
        for (const auto &[box, text] : boxes)
            window.findChild<QLineEdit *>(QLatin1String(box))->setText(text);
        window.SetClock([this] {
            ++pages;
            return QDateTime::currentDateTime();
        });
        QObject::connect(window.findChild<DatagramEndpoint *>(QStringLiteral("wsk2")), &DatagramEndpoint::DataArrival,
                         [this] { ++handled; });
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

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);

    const QByteArray users = PacketPrefix + 'l' + PracticeUsersText(10) + '\0' + '\0';
    const QByteArray cleaned = ReadServerDatagram(users).Text;
    const QByteArray body = ExtractPlayerList(cleaned);
    out << "extraction: ReadPlayerList of a ten-player list (" << users.size()
        << " bytes): " << MicrosecondsPerRun(20000, [&] { ReadPlayerList(cleaned); }) << " us\n";
    const PageStamp stamp = StampFor(QDateTime::currentDateTime(), QLocale::system());
    out << "page: StatsPageText: "
        << MicrosecondsPerRun(20000, [&] { StatsPageText(QStringLiteral("Benchmark"), body, stamp); }) << " us\n";
    QTemporaryDir scratch;
    const QString path = StatsPagePath(scratch.path());
    const QByteArray page = StatsPageText(QStringLiteral("Benchmark"), body, stamp);
    out << "page: SaveStatsPage (write beside, flush to disk, rename): "
        << MicrosecondsPerRun(500, [&] { SaveStatsPage(path, page); }) << " us\n";
    out.flush();

    Rig rig;
    if (!rig.Start()) {
        out << "window: could not start polling the stand-in server\n";
        return 1;
    }
    rig.WaitFor(0);

    // One at a time: each datagram goes out only once the previous one's page is on disk.
    constexpr int RoundTrips = 1000;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < RoundTrips; ++i) {
        rig.Send(users);
        rig.WaitFor(rig.handled + 1);
    }
    out << "window: datagram to page written, one at a time: " << clock.nsecsElapsed() / 1000.0 / RoundTrips
        << " us per datagram (" << rig.pages << " pages)\n";
    out.flush();

    // The burst, sent in rounds that the socket's receive buffer can hold.
    constexpr int Burst = 10000;
    constexpr int Round = 500;
    const qint64 residentBefore = ResidentKiB();
    const int handledBefore = rig.handled;
    const int pagesBefore = rig.pages;
    clock.restart();
    for (int sent = 0; sent < Burst; sent += Round) {
        for (int i = 0; i < Round; ++i)
            rig.Send(users);
        rig.WaitFor(handledBefore + sent + Round);
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    const qint64 residentAfter = ResidentKiB();
    out << "window: burst of " << Burst << " users datagrams in rounds of " << Round << ": "
        << rig.handled - handledBefore << " handled, " << rig.pages - pagesBefore << " pages written, " << seconds
        << " s (" << seconds * 1e6 / Burst << " us each); resident memory " << residentBefore << " KiB before, "
        << residentAfter << " KiB after\n";
    out.flush();

    // The same burst at once: what the system cannot buffer while pages are written is dropped
    // before the program sees it; every datagram that arrives is handled.
    const int handledBeforeFlood = rig.handled;
    clock.restart();
    for (int i = 0; i < Burst; ++i)
        rig.Send(users);
    rig.WaitFor(handledBeforeFlood + Burst, 1000);
    out << "window: burst of " << Burst << " sent at once: " << rig.handled - handledBeforeFlood
        << " delivered by the system and handled; resident memory " << ResidentKiB() << " KiB after\n";
    return 0;
}
