#include "floodmemory.h"

#include "endpoint.h"
#include "endpointport.h"
#include "floodsender.h"
#include "kerneldrops.h"
#include "replylog.h"
#include "resident.h"
#include "shownconsole.h"
#include "unattended.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int DatagramsASecond = 22000;
// A print datagram of a whole status page's size, so the flood brings 22 M characters a second.
constexpr qsizetype DatagramBytes = 1000;
int FloodMs()
{
    return Sized(22000, 1000);
}
constexpr int WatchMs = 10;
constexpr int QuietMs = 300;

const QByteArray Prefix(4, '\xFF');

// A server on 127.0.0.1 that answers the first challenge request, then sends print datagrams at
// a steady rate, a millisecond's share at a time, and counts the remote-console commands that
// reach it meanwhile.
class PacedSender
{
public:
    PacedSender() { m_socket = OpenLoopbackUdp(m_port); }
    ~PacedSender()
    {
        m_stop = true;
        if (m_thread)
            m_thread->wait();
        ::close(m_socket);
    }
    PacedSender(const PacedSender &) = delete;
    PacedSender &operator=(const PacedSender &) = delete;

    quint16 Port() const { return m_port; }
    void Start(int floodMs)
    {
        m_thread.reset(QThread::create([this, floodMs] { Run(floodMs); }));
        m_thread->start();
    }
    void Wait()
    {
        if (m_thread)
            m_thread->wait();
    }
    bool Done() const { return m_done; }
    bool Flooding() const { return m_flooding; }
    qint64 Sent() const { return m_sent; }
    qint64 Refused() const { return m_refused; }
    int CommandsReceived() const { return m_commands; }
    double FloodSeconds() const { return m_floodNs / 1e9; }

private:
    void Run(int floodMs)
    {
        sockaddr_in client{};
        if (!AwaitChallenge(client)) {
            m_done = true;
            return;
        }
        std::vector<char> replies(size_t(Batch * DatagramBytes));
        std::vector<iovec> parts(Batch);
        std::vector<mmsghdr> messages(Batch);
        for (int i = 0; i < Batch; ++i) {
            parts[i] = {replies.data() + i * DatagramBytes, size_t(DatagramBytes)};
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        QElapsedTimer clock;
        clock.start();
        m_flooding = true;
        qint64 next = 0;
        while (!m_stop && clock.elapsed() < floodMs) {
            const qint64 due = clock.nsecsElapsed() * DatagramsASecond / 1000000000;
            while (next < due) {
                const int count = int(std::min<qint64>(Batch, due - next));
                for (int i = 0; i < count; ++i)
                    WriteReply(replies.data() + i * DatagramBytes, next + i);
                const int sent = std::max(::sendmmsg(m_socket, messages.data(), unsigned(count), 0), 0);
                m_sent += sent;
                m_refused += count - sent;
                next += count;
            }
            CountCommands();
            QThread::usleep(1000);
        }
        m_floodNs = clock.nsecsElapsed();
        m_flooding = false;
        // What the window sends after the flood still counts, while it takes in what is left.
        for (QElapsedTimer after; !after.isValid() || after.elapsed() < 2 * QuietMs; QThread::usleep(1000)) {
            if (!after.isValid())
                after.start();
            CountCommands();
        }
        m_done = true;
    }

    bool AwaitChallenge(sockaddr_in &client)
    {
        QByteArray buffer(2048, Qt::Uninitialized);
        for (;;) {
            pollfd waiting{m_socket, POLLIN, 0};
            if (m_stop || ::poll(&waiting, 1, 10000) <= 0)
                return false;
            socklen_t length = sizeof client;
            const ssize_t size = ::recvfrom(m_socket, buffer.data(), size_t(buffer.size()), 0,
                                            reinterpret_cast<sockaddr *>(&client), &length);
            if (size > 0 && QByteArrayView(buffer.constData(), size).startsWith(Prefix + "challenge rcon"))
                break;
        }
        const QByteArray reply = Prefix + "challenge rcon 554554554\n" + '\0';
        ::sendto(m_socket, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<const sockaddr *>(&client),
                 sizeof client);
        return ::connect(m_socket, reinterpret_cast<const sockaddr *>(&client), sizeof client) == 0;
    }

    void CountCommands()
    {
        char buffer[2048];
        for (;;) {
            const ssize_t size = ::recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT);
            if (size < 0)
                return;
            if (QByteArrayView(buffer, size).startsWith(Prefix + "rcon "))
                ++m_commands;
        }
    }

    // "flood line <number> " and letters to the size, ending in a line feed.
    static void WriteReply(char *reply, qint64 number)
    {
        static const QByteArray start = Prefix + "lflood line ";
        std::memcpy(reply, start.constData(), size_t(start.size()));
        char *at = std::to_chars(reply + start.size(), reply + 40, number).ptr;
        for (char *end = reply + DatagramBytes - 1; at < end; ++at)
            *at = char('a' + (at - reply) % 26);
        reply[DatagramBytes - 1] = '\n';
    }

    static constexpr int Batch = 64;
    int m_socket = -1;
    quint16 m_port = 0;
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_done = false;
    std::atomic<bool> m_flooding = false;
    std::atomic<qint64> m_sent = 0;
    std::atomic<qint64> m_refused = 0;
    std::atomic<int> m_commands = 0;
    std::atomic<qint64> m_floodNs = 0;
};

// The process's peak resident memory in KiB since ResetPeak, from /proc/self/status.
qint64 PeakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).simplified().split(' ').first().toLongLong();
    }
    return -1;
}

// The peak starts again from what the process holds now (Linux 4.0 on); false where it cannot.
bool ResetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1 && clearRefs.flush();
}

QString Megabytes(qint64 kib)
{
    return QString::number(kib / 1024.0, 'f', 1) + QStringLiteral(" MB");
}

} // namespace

void BenchFloodMemory(QTextStream &out)
{
    auto console = std::make_unique<ShownConsole>();
    frmMain &window = console->window;
    ReplyLog *log = console->log;
    auto *endpoint = window.findChild<DatagramEndpoint *>(QStringLiteral("wsk"));
    qint64 arrivals = 0;
    qint64 lastArrival = 0;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(endpoint, &DatagramEndpoint::DataArrival, &window, [&] {
        ++arrivals;
        lastArrival = clock.elapsed();
    });
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    malloc_trim(0);
    const qint64 residentBefore = ResidentKiB();
    const bool peakReset = ResetPeak();
    qint64 sampledPeak = residentBefore;

    PacedSender sender;
    sender.Start(FloodMs());
    window.findChild<QLineEdit *>(QStringLiteral("txtIP"))->setText(QStringLiteral("127.0.0.1"));
    window.findChild<QLineEdit *>(QStringLiteral("txtPort"))->setText(QString::number(sender.Port()));
    window.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QStringLiteral("bench-secret"));
    window.findChild<QPushButton *>(QStringLiteral("cmdConnect"))->click();
    auto *command = window.findChild<QLineEdit *>(QStringLiteral("txtSend"));
    auto *send = window.findChild<QPushButton *>(QStringLiteral("cmdSend"));

    // The watch's ticks show how long the window's thread was away from its event loop; halfway
    // through, a command is sent as a user would click Send.
    QEventLoop loop;
    QTimer watch;
    qint64 lastTick = -1;
    qint64 longestPause = 0;
    bool commandSent = false;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.elapsed();
        if (sender.Flooding() && lastTick >= 0)
            longestPause = std::max(longestPause, now - lastTick);
        lastTick = now;
        sampledPeak = std::max(sampledPeak, ResidentKiB());
        if (!commandSent && sender.Flooding() && sender.FloodSeconds() == 0 && now > FloodMs() / 2) {
            command->setText(QStringLiteral("status"));
            send->click();
            commandSent = true;
        }
        if (sender.Done() && now - lastArrival > QuietMs)
            loop.quit();
    });
    watch.start(WatchMs);
    loop.exec();
    sender.Wait();

    const qint64 peak = peakReset ? PeakKiB() : sampledPeak;
    const qint64 residentAfter = ResidentKiB();
    const std::optional<qint64> dropped = KernelDrops(LocalPortOf(*endpoint));
    const qint64 counted = arrivals - 1; // the first is the challenge's answer
    if (counted <= 0)
        FailBenchmark(QStringLiteral("flood memory: the console took in no print datagram"));
    out << "flood memory: " << DatagramsASecond << " print datagrams a second of " << DatagramBytes
        << " bytes from the server's address, for " << QString::number(sender.FloodSeconds(), 'f', 1)
        << " s, to a shown console window; its log keeps at most " << ReplyLogLines::MostCharacters << " characters\n";
    out << "  sent " << sender.Sent() << " (" << qRound64(sender.Sent() / std::max(sender.FloodSeconds(), 1e-9))
        << " a second; " << sender.Refused() << " refused by the sender's socket), taken in " << counted << ", "
        << (dropped ? QString::number(*dropped) : QStringLiteral("an unknown number"))
        << " dropped by the kernel at the console's full buffer\n";
    out << "  resident memory: " << Megabytes(residentBefore) << " before, peak " << Megabytes(peak)
        << (peakReset ? " (the kernel's peak over the flood)" : " (sampled every 10 ms)") << ", growth "
        << Megabytes(peak - residentBefore) << "; " << Megabytes(residentAfter) << " at the end, the log holding "
        << log->CharacterCount() << " characters\n";
    out << "  the window: its longest pause between two " << WatchMs << " ms ticks during the flood " << longestPause
        << " ms; a command sent halfway through the flood "
        << (sender.CommandsReceived() > 0 ? "reached the server" : "NEVER REACHED THE SERVER") << "\n";
    console.reset();
    malloc_trim(0);
}
