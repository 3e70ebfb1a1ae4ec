// Figures for the shared core: the console's 17 settings reads at window load, the cleaning of
// one reply, the reassembly of one split reply, and how long a session takes to find which
// protocol a server speaks.
#include "benchtimer.h"
#include "datagrams.h"
#include "detectingsession.h"
#include "practiceserver.h"
#include "protocol.h"
#include "serverreply.h"
#include "settings.h"
#include "splitreassembly.h"
#include "unattended.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A firewall that lets a TCP connection in and drops everything on it: nothing refuses the
// connection, nothing answers the password.
class SilentTcpPort : public QObject
{
public:
    explicit SilentTcpPort(quint16 port)
    {
        m_server.listen(QHostAddress::LocalHost, port);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *peer = m_server.nextPendingConnection())
                m_peers.emplace_back(peer);
        });
    }
    bool IsListening() const { return m_server.isListening(); }
    quint16 Port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
    std::vector<std::unique_ptr<QTcpSocket>> m_peers;
};

// From Open until the session knows which protocol the server speaks, in milliseconds, over runs
// against one server: for a Source server that is its answer to the password, so the figure is
// the login's wait and one round trip. Each run finds out afresh, unless given the store of an
// earlier session, which it then goes by. A run that finds nothing within five seconds fails the
// benchmark.
std::vector<double> FindingTimes(const char *server, quint16 port, int runs, ServerProtocols *known = nullptr)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        ServerProtocols fresh;
        DetectingSession session(QStringLiteral("bench"), ReplyReading::Streamed, nullptr, known ? known : &fresh);
        QEventLoop loop;
        QElapsedTimer clock;
        double found = -1;
        QTimer check; // every pass of the event loop
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (found < 0 && session.Speaking()) {
                found = clock.nsecsElapsed() / 1e6;
                loop.quit();
            }
        });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        clock.start();
        session.Open(QStringLiteral("127.0.0.1"), port, QStringLiteral("bench-secret"));
        if (session.Speaking())
            found = clock.nsecsElapsed() / 1e6;
        check.start(0);
        if (found < 0)
            loop.exec();
        if (found < 0)
            FailBenchmark(
                QStringLiteral("finding the protocol, %1: nothing found within 5 s").arg(QLatin1String(server)));
        times.push_back(found);
    }
    return times;
}

void BenchFinding(QTextStream &out)
{
    const int runs = Sized(21, 1);
    const auto say = [&](const char *server, const std::vector<double> &measured) {
        out << "finding the protocol, " << server << ": ";
        std::vector<double> times = measured;
        std::sort(times.begin(), times.end());
        out << "median " << times[times.size() / 2] << " ms, fastest " << times.front() << " ms, slowest "
            << times.back() << " ms over " << times.size() << " runs\n";
    };
    const auto practice = [&](const char *server, ServerProtocol protocol, ServerStyle style) {
        PracticeServerOptions options{0, "bench-secret", 3, false};
        options.protocol = protocol;
        options.style = style;
        PracticeServer practiceServer(options);
        if (!practiceServer.Start())
            FailBenchmark(QStringLiteral("finding the protocol, %1: the practice server could not start: %2")
                              .arg(QLatin1String(server), practiceServer.StartErrorText()));
        say(server, FindingTimes(server, practiceServer.Port(), runs));
        ServerProtocols known;
        FindingTimes(server, practiceServer.Port(), 1, &known);
        say((QByteArray(server) + ", known from an earlier session").constData(),
            FindingTimes(server, practiceServer.Port(), runs, &known));
    };
    practice("GoldSrc server, UDP alone (TCP refused)", ServerProtocol::Udp, ServerStyle::Rehlds);
    practice("Source server, TCP alone", ServerProtocol::Tcp, ServerStyle::Rehlds);
    practice("a server of both (the challenge answered first)", ServerProtocol::Both, ServerStyle::Rehlds);
    // Where TCP connections are let in and dropped, the challenge's answer decides, or the wait.
    // The firewall's port first: a practice server of UDP alone holds the TCP port of its number,
    // unless given a number whose TCP port is already someone's.
    const auto dropped = [&](const char *server, ServerStyle style) {
        SilentTcpPort silent(0);
        if (!silent.IsListening())
            FailBenchmark(QStringLiteral("finding the protocol, %1: no TCP port to drop connections on")
                              .arg(QLatin1String(server)));
        PracticeServerOptions options{silent.Port(), "bench-secret", 3, false};
        options.style = style;
        PracticeServer practiceServer(options);
        if (!practiceServer.Start())
            FailBenchmark(QStringLiteral("finding the protocol, %1: the practice server could not start on the "
                                         "firewall's port %2: %3")
                              .arg(QLatin1String(server))
                              .arg(silent.Port())
                              .arg(practiceServer.StartErrorText()));
        say(server, FindingTimes(server, practiceServer.Port(), Sized(5, 1)));
    };
    dropped("GoldSrc server behind a firewall that drops TCP, challenge answered", ServerStyle::Rehlds);
    dropped("Xash3D server behind a firewall that drops TCP, challenge never answered", ServerStyle::Xash);
}

} // namespace

// With --smoke every figure once, in its smallest size.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const Unattended unattended(out);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rcon.ini"));
    {
        QFile shipped(QStringLiteral(KESTROW_SOURCE_DIR "/data/rcon.ini"));
        shipped.copy(file);
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    }
    WriteSetting(QStringLiteral("MAIN"), QStringLiteral("LastIP"), QStringLiteral("192.168.0.10"), file);
    WriteSetting(QStringLiteral("MAIN"), QStringLiteral("LastPort"), QStringLiteral("27015"), file);

    const QStringList loadKeys = {QStringLiteral("FormFore"), QStringLiteral("FormBack"), QStringLiteral("FormFore"),
                                  QStringLiteral("FormBack"), QStringLiteral("FormFore"), QStringLiteral("FormBack"),
                                  QStringLiteral("ConFore"),  QStringLiteral("ConBack"),  QStringLiteral("TBoxFore"),
                                  QStringLiteral("TBoxFore"), QStringLiteral("TBoxFore"), QStringLiteral("TBoxFore"),
                                  QStringLiteral("TBoxBack"), QStringLiteral("TBoxBack"), QStringLiteral("TBoxBack")};
    const double load = MicrosecondsPerRun(Sized(500, 5), [&] {
        ReadSetting(QStringLiteral("MAIN"), QStringLiteral("LastIP"), file);
        ReadSetting(QStringLiteral("MAIN"), QStringLiteral("LastPort"), file);
        for (const QString &key : loadKeys)
            ReadSetting(QStringLiteral("SCHEME"), key, file);
    });
    out << "settings: the 17 reads of the console's window load: " << load << " us\n";

    const double write = MicrosecondsPerRun(Sized(200, 5), [&] {
        WriteSetting(QStringLiteral("MAIN"), QStringLiteral("LastIP"), QStringLiteral("10.0.0.1"), file);
    });
    out << "settings: one locked write (read, change, replace): " << write << " us\n";

    // What the console's close writes: the address, the port and six colours.
    QList<SettingValue> close;
    for (const char *key : {"LastIP", "LastPort"})
        close.append({QStringLiteral("MAIN"), QLatin1String(key), QStringLiteral("27015")});
    for (const char *key : {"FormBack", "FormFore", "ConFore", "ConBack", "TBoxFore", "TBoxBack"})
        close.append({QStringLiteral("SCHEME"), QLatin1String(key), QStringLiteral("15723753")});
    const double keyByKey = MicrosecondsPerRun(Sized(100, 3), [&] {
        for (const SettingValue &value : close)
            WriteSetting(value.Section, value.Key, value.Value, file);
    });
    const double together = MicrosecondsPerRun(Sized(100, 3), [&] { WriteSettings(close, file); });
    out << "settings: the console's close, 8 keys: " << together << " us in one write, against " << keyByKey
        << " us in a write each: " << QString::number(together / keyByKey, 'f', 2) << " of it\n";

    QByteArray reply = PacketPrefix + 'l';
    while (reply.size() < 1390)
        reply += "sv_cvar_0000                : 37\n";
    const double clean = MicrosecondsPerRun(Sized(20000, 100), [&] { ReadServerDatagram(reply); });
    out << "protocol: ReadServerDatagram of a " << reply.size() << "-byte reply: " << clean << " us\n";
    // The shapes of the console's floods: 100 bytes, 1 KB in lines of 80, 1 KB as one line, and a
    // 1 KB reply with a second print header inside it (which is taken out wherever it is).
    const QByteArray printStart = PacketPrefix + "print\n";
    const QByteArray hundred = printStart + QByteArray(87, 'x') + QByteArray("\n\0\0", 3);
    QByteArray lines = printStart;
    while (lines.size() < 1017 - 81)
        lines += QByteArray(79, 'l') + '\n';
    lines += QByteArray(1017 - lines.size(), 'l');
    const QByteArray oneLine = printStart + QByteArray(1017 - printStart.size(), 'o');
    QByteArray embedded = lines;
    embedded.replace(500, printStart.size(), printStart);
    for (const auto &[name, datagram] : {std::pair{"100-byte print reply", hundred},
                                         {"1 KB in lines of 80", lines},
                                         {"1 KB as one line", oneLine},
                                         {"1 KB, a print header inside", embedded}}) {
        const double us = MicrosecondsPerRun(Sized(200000, 100), [&] { ReadServerDatagram(datagram); });
        out << "protocol: ReadServerDatagram, " << name << " (" << datagram.size() << " bytes): " << us << " us\n";
    }

    SplitReassembler reassembler;
    const QByteArray payload(1391, 'x');
    qint32 sequence = 0;
    const double join = MicrosecondsPerRun(Sized(20000, 100), [&] {
        ++sequence;
        reassembler.Add(SplitFragment(sequence, 0, 2, payload), 0);
        reassembler.Add(SplitFragment(sequence, 1, 2, payload), 0);
    });
    out << "endpoint: joining a reply of two full fragments: " << join << " us\n";
    out.flush();

    BenchFinding(out);
    return 0;
}
