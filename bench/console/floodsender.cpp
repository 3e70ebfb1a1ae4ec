#include "floodsender.h"

#include <QFile>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <thread>
#include <vector>

namespace {

const QByteArray Prefix(4, '\xFF');
const QByteArray ChallengeRequest = Prefix + "challenge rcon";
const QByteArray ChallengeReply = Prefix + "challenge rcon 554554554\n" + '\0';
const QByteArray ReplyStart = Prefix + "lflood reply ";
constexpr qsizetype ReplyTail = 3; // "\n\0\0"

// Every reply but its number is the same: letters that depend only on their place, and the tail.
QByteArray ReplyPattern()
{
    QByteArray pattern(FloodSender::ReplyBytes - ReplyTail, Qt::Uninitialized);
    for (qsizetype place = 0; place < pattern.size(); ++place)
        pattern[place] = char('a' + place % 26);
    pattern.replace(0, ReplyStart.size(), ReplyStart);
    return pattern + '\n' + '\0' + '\0';
}

const QByteArray Pattern = ReplyPattern();

// Writes the number-th reply into reply, FloodSender::ReplyBytes of it.
void WriteReply(char *reply, qint64 number)
{
    // ReplyStart fills the first 17 places, so number 42 takes 17 and 18, the space 19, and the
    // letters go on with 'u' at 20. 80 bytes are free before the tail, far more than a qint64
    // needs.
    std::memcpy(reply, Pattern.constData(), FloodSender::ReplyBytes);
    *std::to_chars(reply + ReplyStart.size(), reply + FloodSender::ReplyBytes - ReplyTail, number).ptr = ' ';
}

} // namespace

FloodSender::FloodSender(int threads) : m_threads(std::max(threads, 1))
{
    m_clock.start();
    m_socket = OpenLoopbackUdp(m_port);
    const int segmentBytes = ReplyBytes;
    if (::setsockopt(m_socket, SOL_UDP, UDP_SEGMENT, &segmentBytes, sizeof segmentBytes) == 0)
        m_segments = Batch;
}

FloodSender::~FloodSender()
{
    // The threads use the socket until they end, so it is closed after Wait. Stop does not wake a
    // poll under way: a sender still awaiting its request can take up to waitMs to go.
    Stop();
    Wait();
    ::close(m_socket);
}

int FloodSender::DefaultThreads()
{
    bool given = false;
    const int threads = qEnvironmentVariableIntValue("KESTROW_FLOOD_THREADS", &given);
    return given ? std::max(threads, 1) : std::clamp(QThread::idealThreadCount() / 2, 1, 8);
}

void FloodSender::Start(int waitMs)
{
    m_thread.reset(QThread::create([this, waitMs] { Run(waitMs); }));
    m_thread->start();
}

void FloodSender::Stop()
{
    m_stop = true;
}

void FloodSender::Wait()
{
    if (m_thread)
        m_thread->wait();
}

QByteArray FloodSender::Reply(qint64 number)
{
    QByteArray reply(ReplyBytes, Qt::Uninitialized);
    WriteReply(reply.data(), number);
    return reply;
}

void FloodSender::Run(int waitMs)
{
    // The challenge request: the console sends it bare, other clients with a line feed.
    QByteArray buffer(2048, Qt::Uninitialized);
    sockaddr_in client{};
    for (;;) {
        pollfd waiting{m_socket, POLLIN, 0};
        if (m_stop || ::poll(&waiting, 1, waitMs) <= 0)
            return;
        socklen_t length = sizeof client;
        const ssize_t size = ::recvfrom(m_socket, buffer.data(), static_cast<size_t>(buffer.size()), 0,
                                        reinterpret_cast<sockaddr *>(&client), &length);
        if (size > 0 && QByteArrayView(buffer.constData(), size).startsWith(ChallengeRequest))
            break;
    }
    ::sendto(m_socket, ChallengeReply.constData(), static_cast<size_t>(ChallengeReply.size()), 0,
             reinterpret_cast<const sockaddr *>(&client), sizeof client);
    // Connected, the socket sends without an address and keeps the route it looked up once.
    if (::connect(m_socket, reinterpret_cast<const sockaddr *>(&client), sizeof client) != 0)
        qFatal("cannot connect the flood's socket to its client");
    m_clientPort = ntohs(client.sin_port);
    m_floodStartNs = m_clock.nsecsElapsed();
    m_flooding = true;
    std::vector<std::thread> others;
    for (int thread = 1; thread < m_threads; ++thread)
        others.emplace_back([this] { Flood(); });
    Flood();
    for (std::thread &thread : others)
        thread.join();
    // Taken after the joins, so that it covers the slowest thread's last send. Until then it is 0,
    // which makes FloodSeconds negative and SentPerSecond 0.
    m_floodEndNs = m_clock.nsecsElapsed();
    m_flooding = false;
}

void FloodSender::Flood()
{
    // One message of 6400 bytes with segmentation, 64 of 100 bytes without. The headers are set up
    // once, as each batch is written over the last in the same buffer.
    const int messageCount = Batch / m_segments;
    std::vector<char> replies(static_cast<size_t>(Batch * ReplyBytes));
    std::vector<iovec> parts(static_cast<size_t>(messageCount));
    std::vector<mmsghdr> messages(static_cast<size_t>(messageCount));
    for (int i = 0; i < messageCount; ++i) {
        parts[i] = {replies.data() + i * m_segments * ReplyBytes, static_cast<size_t>(m_segments * ReplyBytes)};
        messages[i] = {};
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    while (!m_stop.load(std::memory_order_relaxed)) {
        // One draw gives 0 to 63, the next 64 to 127. Relaxed order is enough: the counter hands
        // out numbers and guards no other data.
        const qint64 first = m_next.fetch_add(Batch, std::memory_order_relaxed);
        for (int i = 0; i < Batch; ++i)
            WriteReply(replies.data() + i * ReplyBytes, first + i);
        // The result is the number of messages taken, or -1, counted as 0. If 40 of 64 single
        // messages are taken, 24 count as refused; their numbers are not sent again, which leaves
        // gaps.
        const int sent = std::max(::sendmmsg(m_socket, messages.data(), static_cast<unsigned>(messageCount), 0), 0);
        m_sent.fetch_add(qint64(sent) * m_segments, std::memory_order_relaxed);
        m_refused.fetch_add(qint64(messageCount - sent) * m_segments, std::memory_order_relaxed);
    }
}

std::optional<qint64> BacklogDrops()
{
    QFile file(QStringLiteral("/proc/net/softnet_stat"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    qint64 drops = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // The second column holds the drops in hexadecimal: 0000001a adds 26. The empty piece
        // after the last line feed has one field and is skipped.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 1)
            drops += fields.at(1).toLongLong(nullptr, 16);
    }
    return drops;
}

sockaddr_in Loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

int OpenLoopbackUdp(quint16 &port)
{
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        qFatal("cannot open a UDP socket on 127.0.0.1");
    port = ntohs(address.sin_port);
    return socket;
}
