#include "barereceiver.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

const QByteArray Prefix(4, '\xFF');
constexpr size_t LargestDatagram = 2048; // the flood's are 100 bytes

} // namespace

BareReceiver::BareReceiver(quint16 serverPort)
{
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(serverPort);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // Connected, the kernel takes in only what comes from the server's address and port.
    if (m_socket < 0 || ::connect(m_socket, reinterpret_cast<const sockaddr *>(&server), sizeof server) != 0 ||
        ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&local), &length) != 0)
        qFatal("cannot open a UDP socket to 127.0.0.1");
    m_port = ntohs(local.sin_port);
}

BareReceiver::~BareReceiver()
{
    ::close(m_socket);
}

bool BareReceiver::Challenge(int waitMs)
{
    const QByteArray request = Prefix + "challenge rcon\n";
    if (::send(m_socket, request.constData(), static_cast<size_t>(request.size()), 0) != request.size())
        return false;
    QByteArray reply(LargestDatagram, Qt::Uninitialized);
    for (;;) {
        pollfd waiting{m_socket, POLLIN, 0};
        if (::poll(&waiting, 1, waitMs) <= 0)
            return false;
        const ssize_t size = ::recv(m_socket, reply.data(), LargestDatagram, 0);
        if (size > 0 && QByteArrayView(reply.constData(), size).startsWith(Prefix + "challenge rcon "))
            return true;
    }
}

void BareReceiver::Count(int floodMs, int quietMs, const std::function<void()> &stop)
{
    std::vector<char> buffers(Batch * LargestDatagram);
    std::vector<iovec> parts(Batch);
    std::vector<mmsghdr> messages(Batch);
    for (int i = 0; i < Batch; ++i) {
        parts[i] = {buffers.data() + i * LargestDatagram, LargestDatagram};
        messages[i] = {};
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    QElapsedTimer clock;
    clock.start();
    qint64 firstNs = -1;
    qint64 lastNs = 0;
    bool stopped = false;
    for (;;) {
        const int got = ::recvmmsg(m_socket, messages.data(), Batch, MSG_DONTWAIT, nullptr);
        if (got <= 0) {
            if (firstNs >= 0 && !stopped)
                ++m_foundEmpty;
            // Emptied the buffer: wait for more, for the flood's first, or for the quiet after it.
            pollfd waiting{m_socket, POLLIN, 0};
            if (::poll(&waiting, 1, firstNs < 0 ? 10000 : quietMs) <= 0)
                break;
            continue;
        }
        for (int i = 0; i < got; ++i) {
            if (messages[i].msg_len > 4 && buffers[i * LargestDatagram + 4] == 'l')
                ++m_counted;
        }
        lastNs = clock.nsecsElapsed();
        if (firstNs < 0)
            firstNs = lastNs;
        if (!stopped && lastNs - firstNs >= qint64(floodMs) * 1000000) {
            stop();
            stopped = true;
        }
    }
    if (!stopped)
        stop();
    m_seconds = firstNs < 0 ? 0 : (lastNs - firstNs) / 1e9;
}
