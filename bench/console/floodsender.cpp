#include "floodsender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray Prefix(4, '\xFF');
const QByteArray ChallengeRequest = Prefix + "challenge rcon";
const QByteArray ChallengeReply = Prefix + "challenge rcon 554554554\n" + '\0';

sockaddr_in Loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

} // namespace

FloodSender::FloodSender()
{
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        qFatal("cannot open a UDP socket on 127.0.0.1");
    m_port = ntohs(address.sin_port);
}

FloodSender::~FloodSender()
{
    Stop();
    Wait();
    ::close(m_socket);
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
    QByteArray reply = Prefix + "lflood reply " + QByteArray::number(number) + ' ';
    const QByteArray tail = QByteArray("\n") + '\0' + '\0';
    while (reply.size() < ReplyBytes - tail.size())
        reply += char('a' + reply.size() % 26);
    return reply + tail;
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
    const auto send = [this, &client](const QByteArray &datagram) {
        return ::sendto(m_socket, datagram.constData(), static_cast<size_t>(datagram.size()), 0,
                        reinterpret_cast<const sockaddr *>(&client), sizeof client) == datagram.size();
    };
    send(ChallengeReply);
    m_clientPort = ntohs(client.sin_port);
    m_flooding = true;
    for (qint64 number = 0; !m_stop; ++number) {
        if (send(Reply(number)))
            ++m_sent;
    }
    m_flooding = false;
}
