#include "bigoutput.h"

#include "appinfo.h"
#include "challengesession.h"
#include "consolecontroller.h"
#include "consoletext.h"
#include "detectingsession.h"
#include "endpoint.h"
#include "endpointport.h"
#include "floodsender.h"
#include "frmmain.h"
#include "kerneldrops.h"
#include "outputsender.h"
#include "shownconsole.h"
#include "sourcepacket.h"
#include "sourcesession.h"
#include "unattended.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

namespace {

using Protocol = OutputSender::Protocol;
using Pacing = OutputSender::Pacing;

constexpr qsizetype OutputBytes = 1024 * 1024;
constexpr qsizetype LineBytes = 80; // the line feed among them
int Runs()
{
    return Sized(5, 1);
}
// The first of each pays for what a process does once: not counted.
int WarmUpRuns()
{
    return Sized(1, 0);
}
// A console run is given up once the sender is done and the log has not changed for QuietMs, or
// the log has not changed at all for StalledMs: what is missing by then was lost.
constexpr int QuietMs = 500;
constexpr int StalledMs = 3000;
constexpr int ReadyWaitMs = 5000;
const QByteArray Password = "bench-secret";
const QByteArray Command = "bigoutput";

// The three ways the one output reaches a receiver.
struct Way {
    Protocol protocol;
    Pacing pacing;
    const char *name;
};
constexpr Way Tcp{Protocol::Tcp, Pacing::AllAtOnce, "TCP"};
constexpr Way UdpAtOnce{Protocol::Udp, Pacing::AllAtOnce, "UDP, all at once (as a server sends it)"};
constexpr Way UdpPaced{Protocol::Udp, Pacing::UnderReceiverBuffer, "UDP, paced under the console's buffer"};
constexpr Way Ways[] = {Tcp, UdpAtOnce, UdpPaced};

// 1 MB of text in lines of 80 bytes, each numbered, the last one as short as the total needs.
QByteArray LongOutput()
{
    QByteArray text;
    text.reserve(OutputBytes);
    for (int line = 1; text.size() < OutputBytes; ++line) {
        QByteArray row = "line " + QByteArray::number(line).rightJustified(5, '0') + " of the long output: ";
        for (int place = 0; row.size() < LineBytes - 1; ++place)
            row += char('a' + (line + place) % 26);
        row = row.first(std::min<qsizetype>(row.size(), OutputBytes - text.size() - 1));
        text += row + '\n';
    }
    return text;
}

// The window reads and writes its settings in its own program folder; should anything in the
// process look for the user's folders while it runs, it finds temporary ones, never the real home.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        const std::pair<const char *, const char *> folders[] = {{"HOME", "home"},
                                                                 {"XDG_CONFIG_HOME", "config"},
                                                                 {"XDG_CACHE_HOME", "cache"},
                                                                 {"XDG_DATA_HOME", "data"},
                                                                 {"XDG_STATE_HOME", "state"}};
        for (const auto &[variable, name] : folders) {
            const QString folder = m_root.filePath(QLatin1String(name));
            QDir().mkpath(folder);
            m_saved.append({variable, qEnvironmentVariableIsSet(variable) ? std::optional<QByteArray>(qgetenv(variable))
                                                                          : std::nullopt});
            qputenv(variable, QFile::encodeName(folder));
        }
    }
    ~TemporaryHome()
    {
        for (const auto &[variable, value] : m_saved) {
            if (value)
                qputenv(variable, *value);
            else
                qunsetenv(variable);
        }
    }

private:
    QTemporaryDir m_root;
    QList<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

// One run: times are nanoseconds on the benchmark's clock.
struct Run {
    bool complete = false;
    QString trouble;             // why a bare receiver could not take the output in
    qint64 startNs = 0;          // the click on Send (the console), or the command's send (a bare receiver)
    qint64 commandNs = 0;        // the command in at the sender
    qint64 lastSentNs = 0;       // the kernel had the last byte of the output from the sender
    qint64 firstTextNs = 0;      // the first of the output in the log (the console)
    qint64 lastTextNs = 0;       // the last text that reached the log, whole or not (the console)
    qint64 endNs = 0;            // the whole output in the log, or read by the bare receiver
    qint64 sent = 0;             // datagrams or packets the sender sent
    qint64 taken = 0;            // of those, what reached the receiver (UDP: sent less the drops)
    qint64 textBytes = 0;        // of the output, in the log (the console) or read (a bare receiver)
    int insertions = 0;          // insertions into the log while the output came (the console)
    std::optional<qint64> drops; // by the kernel at the receiver's full buffer (UDP)
    int refused = 0;             // by the sender's own socket (UDP)
    int foundEmpty = 0;          // the paced sender found the receiver's queue empty (after its first burst)
    int foundFull = 0;           // or over its ceiling, and waited
    bool queueUnknown = false;   // the paced sender could not read the queue, and sent all at once

    double Ms() const { return (endNs - startNs) / 1e6; }
    double ToCommandMs() const { return (commandNs - startNs) / 1e6; }
    double SendingMs() const { return (lastSentNs - commandNs) / 1e6; }
    double ToFirstTextMs() const { return (firstTextNs - startNs) / 1e6; }
    double ToLastTextMs() const { return (lastTextNs - startNs) / 1e6; }
    double Insertions() const { return insertions; }
};

// Lets the event loop run, without spinning, until ready says so or waitMs have passed.
bool WaitUntil(const std::function<bool()> &ready, int waitMs)
{
    if (ready())
        return true;
    QEventLoop loop;
    QTimer look;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (ready() || waited.elapsed() > waitMs)
            loop.quit();
    });
    look.start(1);
    loop.exec();
    return ready();
}

void TakeSenderFigures(Run &run, const OutputSender &sender)
{
    run.commandNs = sender.CommandNs();
    run.lastSentNs = sender.LastSentNs();
    run.sent = sender.Messages();
    run.refused = sender.Refused();
    run.foundEmpty = sender.FoundEmpty();
    run.foundFull = sender.FoundFull();
    run.queueUnknown = sender.QueueUnknown();
}

Run RunConsole(const Way &way, const QByteArray &output, const QString &expected, const QElapsedTimer &clock)
{
    Run run;
    OutputSender sender(way.protocol, way.pacing, output, clock);
    ShownConsole console;
    frmMain &window = console.window;
    ReplyLog *log = console.log;
    auto *session = window.findChild<DetectingSession *>();
    auto *udp = window.findChild<ChallengeSession *>();
    auto *tcp = window.findChild<SourceSession *>();
    auto *endpoint = window.findChild<DatagramEndpoint *>(QStringLiteral("wsk"));
    window.findChild<QLineEdit *>(QStringLiteral("txtIP"))->setText(QStringLiteral("127.0.0.1"));
    window.findChild<QLineEdit *>(QStringLiteral("txtPort"))->setText(QString::number(sender.Port()));
    window.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QString::fromLatin1(Password));
    window.findChild<QPushButton *>(QStringLiteral("cmdConnect"))->click();
    // The session has found the protocol: UDP once the challenge is in and TCP was refused (no
    // one listens on that port number over TCP), TCP once the password was taken. A command sent
    // before would wait for that, and the wait would count.
    const bool ready = WaitUntil(
        [&] {
            return way.protocol == Protocol::Udp ? !udp->State().ChallengeNumber.isEmpty() && !tcp->IsOpen()
                                                 : tcp->Authenticated();
        },
        ReadyWaitMs);
    if (!ready)
        FailBenchmark(
            QStringLiteral("big output, %1: the session did not find the protocol").arg(QLatin1String(way.name)));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(); // the window's repaints, before the clock runs

    const qint64 before = log->CharacterCount();
    const qint64 whole = before + expected.size();
    const qint64 bannerLength = expected.size() - output.size();
    QEventLoop loop;
    bool wholeIn = false;
    // The controller's text for the log, connected after the window's handler that appends it: the
    // text is in the log when this runs.
    QObject::connect(window.findChild<ConsoleController *>(), &ConsoleController::LogAppended, &loop, [&] {
        run.lastTextNs = clock.nsecsElapsed();
        ++run.insertions;
        if (run.firstTextNs == 0)
            run.firstTextNs = run.lastTextNs;
        wholeIn = log->CharacterCount() >= whole;
    });
    // Connected after the window's own handler: the whole output is in the log once the handler
    // that inserted its last piece has returned, the log scrolled to the end.
    QObject::connect(session, &RemoteSession::ReplyBatchEnded, &loop, [&] {
        if (wholeIn && run.endNs == 0) {
            run.endNs = clock.nsecsElapsed();
            loop.quit();
        }
    });
    QTimer stall;
    QObject::connect(&stall, &QTimer::timeout, &loop, [&] {
        const qint64 stillMs = (clock.nsecsElapsed() - std::max(run.lastTextNs, run.startNs)) / 1000000;
        if ((sender.Done() && stillMs > QuietMs) || stillMs > StalledMs)
            loop.quit();
    });
    stall.start(20);
    window.findChild<QLineEdit *>(QStringLiteral("txtSend"))->setText(QString::fromLatin1(Command));
    run.startNs = clock.nsecsElapsed();
    window.findChild<QPushButton *>(QStringLiteral("cmdSend"))->click();
    if (run.endNs == 0)
        loop.exec();
    stall.stop();

    WaitUntil([&] { return sender.Done(); }, QuietMs);
    TakeSenderFigures(run, sender);
    run.taken = run.sent;
    if (way.protocol == Protocol::Udp) {
        run.drops = KernelDrops(LocalPortOf(*endpoint));
        run.taken -= run.drops.value_or(0) + run.refused;
    }
    const QString logged = log->Text();
    run.textBytes = std::max<qint64>(log->CharacterCount() - before - bannerLength, 0);
    run.complete = run.endNs != 0 && sender.Done() && logged.size() == whole && logged.endsWith(expected);
    // Short of the output is what the figures show where datagrams were lost; anything else is a fault.
    if (run.endNs != 0 && !run.complete)
        FailBenchmark(QStringLiteral("big output, %1: the log's text is not the output").arg(QLatin1String(way.name)));
    if (!run.complete && run.drops.value_or(0) == 0 && run.refused == 0)
        FailBenchmark(QStringLiteral("big output, %1: %2 of %3 bytes of the output reached the log, none lost on the "
                                     "way")
                          .arg(QLatin1String(way.name))
                          .arg(run.textBytes)
                          .arg(output.size()));
    return run;
}

bool WaitReadable(int socket, int waitMs)
{
    pollfd waiting{socket, POLLIN, 0};
    return ::poll(&waiting, 1, waitMs) > 0;
}

// The least a UDP client can do: a socket connected to the server with the receive buffer the
// console asks for, the challenge, the command, then recvmmsg 64 at a time into fixed buffers,
// counting the datagrams and their text and doing nothing else with them.
Run RunBareUdp(Pacing pacing, const QByteArray &output, const QElapsedTimer &clock)
{
    Run run;
    OutputSender sender(Protocol::Udp, pacing, output, clock);
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in server = Loopback(sender.Port());
    const int buffer = OutputSender::ConsoleReceiveBuffer;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (socket < 0 || ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer) != 0 ||
        ::connect(socket, reinterpret_cast<const sockaddr *>(&server), sizeof server) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr *>(&local), &length) != 0)
        qFatal("cannot open a UDP socket to 127.0.0.1");
    const QByteArray challenge = QByteArray(4, '\xFF') + "challenge rcon\n";
    const QByteArray command = QByteArray(4, '\xFF') + "rcon 554554554 \"" + Password + "\" " + Command;
    constexpr int Batch = 64;
    constexpr size_t Largest = 2048; // the output's datagrams are at most 1400 bytes
    std::vector<char> buffers(Batch * Largest);
    std::vector<iovec> pieces(Batch);
    std::vector<mmsghdr> messages(Batch);
    for (int i = 0; i < Batch; ++i) {
        pieces[i] = {buffers.data() + i * Largest, Largest};
        messages[i] = {};
        messages[i].msg_hdr.msg_iov = &pieces[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    ::send(socket, challenge.constData(), static_cast<size_t>(challenge.size()), 0);
    if (!WaitReadable(socket, ReadyWaitMs) || ::recv(socket, buffers.data(), Largest, 0) <= 0) {
        ::close(socket);
        run.trouble = QStringLiteral("no challenge reply came");
        return run;
    }
    qint64 bytes = 0;
    run.startNs = clock.nsecsElapsed();
    ::send(socket, command.constData(), static_cast<size_t>(command.size()), 0);
    while (run.taken < sender.Messages() && WaitReadable(socket, QuietMs)) {
        const int got = ::recvmmsg(socket, messages.data(), Batch, MSG_DONTWAIT, nullptr);
        for (int i = 0; i < got; ++i)
            bytes += messages[i].msg_len;
        if (got > 0) {
            run.taken += got;
            run.endNs = clock.nsecsElapsed();
        }
    }
    WaitUntil([&] { return sender.Done(); }, QuietMs);
    TakeSenderFigures(run, sender);
    run.drops = KernelDrops(ntohs(local.sin_port));
    ::close(socket);
    // Every datagram in means every byte of the text in: the headers are all that is not text.
    run.complete = run.taken == sender.Messages() && bytes == sender.Bytes();
    run.textBytes = run.complete ? output.size() : 0;
    return run;
}

bool SendAll(int socket, const QByteArray &bytes)
{
    return ::send(socket, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// Reads and throws away until so many bytes have come; false if the stream stalled or ended first.
bool ReadBytes(int socket, qint64 count, std::vector<char> &buffer, qint64 &received, qint64 &lastNs,
               const QElapsedTimer &clock)
{
    while (received < count) {
        if (!WaitReadable(socket, StalledMs))
            return false;
        const ssize_t got = ::recv(socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got == 0)
            return false;
        if (got > 0) {
            received += got;
            lastNs = clock.nsecsElapsed();
        }
    }
    return true;
}

// The least a TCP client can do: the password, the command and its empty packet, then recv into
// one 256 KB buffer, counting the bytes and doing nothing else with them, until the output and
// both end packets are in.
Run RunBareTcp(const QByteArray &output, const QElapsedTimer &clock)
{
    Run run;
    OutputSender sender(Protocol::Tcp, Pacing::AllAtOnce, output, clock);
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in server = Loopback(sender.Port());
    if (socket < 0 || ::connect(socket, reinterpret_cast<const sockaddr *>(&server), sizeof server) != 0)
        qFatal("cannot connect to the scripted TCP server on 127.0.0.1");
    std::vector<char> buffer(256 * 1024);
    qint64 authBytes = 0;
    qint64 ignored = 0;
    // The password's answer: an empty response value and the answer itself, 14 bytes each.
    if (!SendAll(socket, EncodeSourcePacket({1, SourcePacket::Auth, Password})) ||
        !ReadBytes(socket, 28, buffer, authBytes, ignored, clock)) {
        ::close(socket);
        run.trouble = QStringLiteral("the password was not answered");
        return run;
    }
    qint64 bytes = 0;
    run.startNs = clock.nsecsElapsed();
    SendAll(socket, EncodeSourcePacket({2, SourcePacket::Command, Command}) +
                        EncodeSourcePacket({3, SourcePacket::ResponseValue, {}}));
    run.complete = ReadBytes(socket, sender.Bytes(), buffer, bytes, run.endNs, clock) && bytes == sender.Bytes();
    WaitUntil([&] { return sender.Done(); }, QuietMs);
    TakeSenderFigures(run, sender);
    ::close(socket);
    run.taken = run.complete ? run.sent : 0;
    run.textBytes = run.complete ? output.size() : 0;
    if (!run.complete)
        run.trouble = QStringLiteral("%1 of %2 bytes came").arg(bytes).arg(sender.Bytes());
    return run;
}

Run RunBare(const Way &way, const QByteArray &output, const QElapsedTimer &clock)
{
    return way.protocol == Protocol::Tcp ? RunBareTcp(output, clock) : RunBareUdp(way.pacing, output, clock);
}

QList<double> Values(const QList<Run> &runs, double (Run::*figure)() const)
{
    QList<double> values;
    for (const Run &run : runs)
        values.append((run.*figure)());
    return values;
}

double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

double Fastest(const QList<double> &values)
{
    return values.isEmpty() ? 0 : *std::min_element(values.cbegin(), values.cend());
}

double Slowest(const QList<double> &values)
{
    return values.isEmpty() ? 0 : *std::max_element(values.cbegin(), values.cend());
}

QString Ms(double milliseconds)
{
    return QString::number(milliseconds, 'f', milliseconds < 10 ? 2 : 1) + QStringLiteral(" ms");
}

QString MegabytesPerSecond(qint64 bytes, double milliseconds)
{
    return QString::number(bytes / 1048576.0 / std::max(milliseconds, 1e-6) * 1000, 'f', 0) + QStringLiteral(" MB/s");
}

// "median M, fastest F" of one figure of the runs, and the slowest when asked.
QString Spread(const QList<Run> &runs, double (Run::*figure)() const, bool withSlowest = false)
{
    const QList<double> values = Values(runs, figure);
    return QStringLiteral("median %1, fastest %2").arg(Ms(Median(values)), Ms(Fastest(values))) +
           (withSlowest ? QStringLiteral(", slowest ") + Ms(Slowest(values)) : QString());
}

// A count of each run: "258 in every run", or each in the order they ran.
QString EachRun(const QList<Run> &runs, const std::function<qint64(const Run &)> &count)
{
    QStringList each;
    for (const Run &run : runs)
        each.append(QString::number(count(run)));
    if (each.size() > 1 && each.count(each.first()) == each.size())
        return each.first() + QStringLiteral(" in every run");
    return each.join(QStringLiteral(", ")) + QStringLiteral(" (run by run)");
}

bool AllComplete(const QList<Run> &runs)
{
    return !runs.isEmpty() && std::all_of(runs.cbegin(), runs.cend(), [](const Run &run) { return run.complete; });
}

bool LostNothing(const QList<Run> &runs)
{
    return std::all_of(runs.cbegin(), runs.cend(),
                       [](const Run &run) { return run.drops.value_or(0) == 0 && run.refused == 0; });
}

// UDP's losses: what the kernel dropped at the receiver's full buffer and the sender's socket refused.
QString Losses(const QList<Run> &runs)
{
    const bool known = std::all_of(runs.cbegin(), runs.cend(), [](const Run &run) { return run.drops.has_value(); });
    return QStringLiteral("dropped by the kernel at the receiver's full buffer: %1; refused by the sender's socket: %2")
        .arg(known ? EachRun(runs, [](const Run &run) { return run.drops.value_or(0); })
                   : QStringLiteral("an unknown number (no /proc/net/udp)"),
             EachRun(runs, [](const Run &run) { return run.refused; }));
}

struct WayFigures {
    Way way;
    QList<Run> console;
    QList<Run> bare;
    qint64 sentMessages = 0;
    qint64 sentBytes = 0;
    qint64 queueCeiling = 0;

    // The console's time is its own only when the same sender fed a receiver that does nothing
    // faster than the console ever took it in, nothing was lost, and a paced sender never found
    // the console's queue empty, which would mean the console may have waited for it.
    bool SenderOutran() const
    {
        return AllComplete(bare) && AllComplete(console) && LostNothing(console) &&
               Slowest(Values(bare, &Run::Ms)) < Fastest(Values(console, &Run::Ms)) &&
               std::all_of(console.cbegin(), console.cend(), [](const Run &run) { return run.foundEmpty == 0; });
    }
};

void Report(QTextStream &out, const WayFigures &figures, qint64 outputBytes)
{
    const Way &way = figures.way;
    const bool udp = way.protocol == Protocol::Udp;
    const QList<Run> &console = figures.console;
    const QList<Run> &bare = figures.bare;
    const QString units = udp ? QStringLiteral("datagrams") : QStringLiteral("packets");
    out << "  " << way.name << ": sent as " << figures.sentMessages << " " << units << ", " << figures.sentBytes
        << " bytes with their headers"
        << (udp ? QStringLiteral(" (print texts of at most 1399 characters, each past 1400 bytes as split fragments "
                                 "of 1391 bytes)")
                : QStringLiteral(
                      " (bodies of at most 4096 bytes, then the mirror of the empty packet and 00 00 00 01)"))
        << "\n";
    const auto taken = [](const Run &run) { return run.taken; };
    out << "    sender alone, into a bare receiver that reads and counts: command sent to the last "
        << (udp ? "datagram" : "byte") << " read " << Spread(bare, &Run::Ms, true) << " ("
        << MegabytesPerSecond(outputBytes, Median(Values(bare, &Run::Ms))) << " of text); " << units
        << " taken in: " << EachRun(bare, taken) << (udp ? QStringLiteral("; ") + Losses(bare) : QString()) << "\n";
    const auto logged = [](const Run &run) { return run.textBytes; };
    if (AllComplete(console)) {
        out << "    console, click on Send to the whole output in the log: " << Spread(console, &Run::Ms) << " ("
            << MegabytesPerSecond(outputBytes, Median(Values(console, &Run::Ms)))
            << "); bytes of the output in the log: " << EachRun(console, logged) << ", of " << outputBytes << "\n";
    } else {
        const auto unfinished =
            std::count_if(console.cbegin(), console.cend(), [](const Run &run) { return !run.complete; });
        out << "    console: THE WHOLE OUTPUT NEVER REACHED THE LOG in " << unfinished << " of " << console.size()
            << " runs; bytes of the output in the log: " << EachRun(console, logged) << ", of " << outputBytes
            << "; the last of it in the log " << Spread(console, &Run::ToLastTextMs) << " after the click";
        QList<Run> whole;
        std::copy_if(console.cbegin(), console.cend(), std::back_inserter(whole),
                     [](const Run &run) { return run.complete; });
        if (!whole.isEmpty())
            out << "; in the " << whole.size()
                << " runs where it was whole, click on Send to the whole output in the log " << Spread(whole, &Run::Ms);
        out << "\n";
    }
    out << "      " << units << " taken in: " << EachRun(console, taken) << ", of " << figures.sentMessages
        << (udp ? QStringLiteral("; ") + Losses(console) : QStringLiteral(" (TCP loses nothing)")) << "\n";
    out << "      click to the command at the sender " << Spread(console, &Run::ToCommandMs)
        << "; to the first text in the log " << Spread(console, &Run::ToFirstTextMs)
        << "; the sender's sends, command in to the last byte taken by the kernel, " << Spread(console, &Run::SendingMs)
        << "; insertions into the log: " << EachRun(console, [](const Run &run) { return run.insertions; }) << "\n";
    if (way.pacing == Pacing::UnderReceiverBuffer) {
        out << "      the sender kept the console's queue under " << figures.queueCeiling / 1024
            << " KB of the kernel's memory (half the buffer the kernel gives for the "
            << OutputSender::ConsoleReceiveBuffer / 1024 << " KB the console asks), looking before each burst of "
            << OutputSender::Burst << " (the first " << OutputSender::FirstBurst
            << "): looks that found it over that, and waited: "
            << EachRun(console, [](const Run &run) { return run.foundFull; })
            << "; looks that found it empty: " << EachRun(console, [](const Run &run) { return run.foundEmpty; })
            << "\n";
        if (std::any_of(console.cbegin(), console.cend(), [](const Run &run) { return run.queueUnknown; }))
            out << "      THE QUEUE COULD NOT BE READ (no /proc/net/udp): the sender sent all at once\n";
    }
    if (figures.SenderOutran()) {
        const double slowestBare = Slowest(Values(bare, &Run::Ms));
        out << "      the sender outran the console: the bare receiver's slowest run had it all in " << Ms(slowestBare)
            << ", " << QString::number(Fastest(Values(console, &Run::Ms)) / slowestBare, 'f', 1)
            << " times as fast as the console's fastest; nothing was lost"
            << (way.pacing == Pacing::UnderReceiverBuffer ? "; the console's queue was never found empty" : "") << "\n";
        out << "      the console against the sender alone, medians: "
            << QString::number(Median(Values(console, &Run::Ms)) / Median(Values(bare, &Run::Ms)), 'f', 1)
            << " times as long\n";
    } else if (!AllComplete(console) && udp && !LostNothing(console)) {
        out << "      SENT " << (way.pacing == Pacing::AllAtOnce ? "AT FULL SPEED" : "PACED")
            << ", UDP LOST DATAGRAMS at the console's full buffer and the output was not always whole: no time to "
               "compare"
            << (way.pacing == Pacing::AllAtOnce ? "; the paced figure below is the UDP one" : "") << "\n";
    } else if (!AllComplete(console)) {
        out << "      THE OUTPUT WAS NOT ALWAYS WHOLE IN THE LOG, nothing lost on the way: no time to compare\n";
    } else {
        out << "      THE SENDER DID NOT OUTRUN THE CONSOLE (a bare run as slow as a console run, something lost, "
               "or the console's queue found empty): this figure is the sender's as much as the console's\n";
    }
}

// The log alone, no network: the same 1 MB inserted into a fresh console's log in pieces of the
// size TCP brings it in (one insertion for each packet's body) and in as many as UDP's passes
// brought, the window's event pass after the last.
void ReportLogAlone(QTextStream &out, const QByteArray &output, int udpInsertions)
{
    const QString text = ReplyLogText(output);
    const qsizetype passPiece = (text.size() + udpInsertions - 1) / std::max(udpInsertions, 1);
    out << "  the log alone, no network: the output inserted into a fresh console's log with ReplyLog::AppendText, "
        << "then one event pass:";
    for (const qsizetype piece : {qsizetype(4096), passPiece}) {
        QList<double> times;
        for (int round = 0; round < WarmUpRuns() + Runs(); ++round) {
            ShownConsole console;
            for (int i = 0; i < 10; ++i)
                QCoreApplication::processEvents();
            QElapsedTimer clock;
            clock.start();
            for (qsizetype start = 0; start < text.size(); start += piece)
                console.log->AppendText(text.mid(start, piece));
            QCoreApplication::processEvents();
            if (round >= WarmUpRuns())
                times.append(clock.nsecsElapsed() / 1e6);
        }
        out << (piece == 4096 ? " " : "; ") << (text.size() + piece - 1) / piece << " pieces of " << piece
            << " characters median " << Ms(Median(times)) << ", fastest " << Ms(Fastest(times));
    }
    out << "\n";
}

} // namespace

void BenchBigOutput(QTextStream &out)
{
    const TemporaryHome home;
    const QByteArray output = LongOutput();
    const QString expected = ReplyLogText(ReplyBanner()) + ReplyLogText(output);
    QElapsedTimer clock;
    clock.start();
    out << "big output: one command answered with " << output.size() << " bytes of text in " << output.count('\n')
        << " lines of " << LineBytes << " bytes (the last one shorter) by a scripted server on 127.0.0.1, "
        << "from the click on Send to the whole output in the log (txtGet), checked character by character; " << Runs()
        << " runs of each, in turns, after " << WarmUpRuns() << " not counted\n";
    out.flush();

    QList<WayFigures> figures;
    for (const Way &way : Ways) {
        const OutputSender shape(way.protocol, way.pacing, output, clock);
        figures.append({way, {}, {}, shape.Messages(), shape.Bytes(), shape.QueueCeiling()});
    }
    for (int round = 0; round < WarmUpRuns() + Runs(); ++round) {
        for (WayFigures &each : figures) {
            const Run run = RunConsole(each.way, output, expected, clock);
            if (round >= WarmUpRuns())
                each.console.append(run);
        }
    }
    for (int round = 0; round < WarmUpRuns() + Runs(); ++round) {
        for (WayFigures &each : figures) {
            const Run run = RunBare(each.way, output, clock);
            if (!run.trouble.isEmpty())
                FailBenchmark(QStringLiteral("big output, %1: the bare receiver: %2")
                                  .arg(QLatin1String(each.way.name), run.trouble));
            if (round >= WarmUpRuns())
                each.bare.append(run);
        }
    }

    for (const WayFigures &each : figures)
        Report(out, each, output.size());
    const WayFigures &tcp = figures.at(0);
    const WayFigures &udp = figures.at(2);
    const double tcpMedian = Median(Values(tcp.console, &Run::Ms));
    const double udpMedian = Median(Values(udp.console, &Run::Ms));
    out << "  console, TCP against UDP (paced): median " << Ms(tcpMedian) << " against " << Ms(udpMedian)
        << ", TCP takes " << QString::number(tcpMedian / std::max(udpMedian, 1e-9), 'f', 2) << " times as long"
        << (tcp.SenderOutran() && udp.SenderOutran()
                ? QString()
                : QStringLiteral(" (DOES NOT COUNT: a sender held a receiver back, or something was lost)"))
        << "\n";
    out.flush();
    ReportLogAlone(out, output, static_cast<int>(Median(Values(udp.console, &Run::Insertions))));
}
