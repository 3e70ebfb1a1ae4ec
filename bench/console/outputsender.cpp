#include "outputsender.h"

#include "datagrams.h"
#include "kerneldrops.h"
#include "practiceserver.h"
#include "sourcepacket.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>
#include <QtEndian>

#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace {

const QByteArray Prefix(4, '\xFF');
const QByteArray ChallengeReply = Prefix + "challenge rcon 554554554\n" + '\0';
// As the practice server: a datagram past this travels as split fragments of LargestSplitPayload.
constexpr qsizetype LongestUnsplitDatagram = 1400;
constexpr qsizetype LargestSplitPayload = 1391;
constexpr qsizetype LongestBody = 4096; // Source servers' packets, longer output going on in further ones
constexpr qsizetype IdPlace = 4;        // after the size field

// The datagrams of one print text, as the practice server sends them.
QList<QByteArray> PrintDatagrams(const QByteArray &text, qint32 sequence)
{
    const QByteArray datagram = Prefix + 'l' + text + '\0' + '\0';
    if (datagram.size() <= LongestUnsplitDatagram)
        return {datagram};
    // Rounded up: 3000 bytes of text make a datagram of 3007, so 3 fragments of 1391, 1391 and 225
    // bytes. All carry the same sequence number, which marks them as one datagram.
    const int count = static_cast<int>((datagram.size() + LargestSplitPayload - 1) / LargestSplitPayload);
    QList<QByteArray> fragments;
    for (int index = 0; index < count; ++index)
        fragments.append(
            SplitFragment(sequence, index, count, datagram.mid(index * LargestSplitPayload, LargestSplitPayload)));
    return fragments;
}

// Whether the kernel cuts a buffer into datagrams at the receiving socket (UDP_SEGMENT, Linux).
bool KernelSegments()
{
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int segment = 1000;
    const bool segments = probe >= 0 && ::setsockopt(probe, SOL_UDP, UDP_SEGMENT, &segment, sizeof segment) == 0;
    if (probe >= 0)
        ::close(probe);
    return segments;
}

QByteArray EndPackets(qint32 id)
{
    // The length 4 has to be given: the body begins with a null byte, where a plain C string would
    // end and leave it empty.
    return EncodeSourcePacket({id, SourcePacket::ResponseValue, {}}) +
           EncodeSourcePacket({id, SourcePacket::ResponseValue, QByteArray("\0\0\0\1", 4)});
}

} // namespace

qint64 GrantedReceiveBuffer(int asked)
{
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int granted = 0;
    socklen_t length = sizeof granted;
    // Linux caps the size asked for and reports double what it set, so a real socket is asked:
    // 100000 reads back as 200000 where the limit allows. If a call fails, the size asked for is
    // returned.
    if (probe < 0 || ::setsockopt(probe, SOL_SOCKET, SO_RCVBUF, &asked, sizeof asked) != 0 ||
        ::getsockopt(probe, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0)
        granted = asked;
    if (probe >= 0)
        ::close(probe);
    return granted;
}

OutputSender::OutputSender(Protocol protocol, Pacing pacing, const QByteArray &output, const QElapsedTimer &clock)
    : m_protocol(protocol), m_pacing(pacing), m_ceiling(GrantedReceiveBuffer(ConsoleReceiveBuffer) / 2), m_clock(clock),
      m_context(std::make_unique<QObject>())
{
    if (protocol == Protocol::Udp) {
        qint32 sequence = 1000;
        for (const QByteArray &text : SplitIntoPrintTexts(output))
            m_datagrams += PrintDatagrams(text, ++sequence);
        m_messages = static_cast<int>(m_datagrams.size());
        for (const QByteArray &datagram : std::as_const(m_datagrams))
            m_bytes += datagram.size();
        JoinDatagrams(KernelSegments());
    } else {
        for (qsizetype start = 0; start < output.size(); start += LongestBody) {
            m_idPlaces.append(m_stream.size() + IdPlace);
            m_stream += EncodeSourcePacket({0, SourcePacket::ResponseValue, output.mid(start, LongestBody)});
        }
        m_messages = static_cast<int>(m_idPlaces.size()) + 2;
        m_bytes = m_stream.size() + EndPackets(0).size();
    }
    m_context->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_context.get(), [this] { m_protocol == Protocol::Udp ? StartUdp() : StartTcp(); },
        Qt::BlockingQueuedConnection);
}

OutputSender::~OutputSender()
{
    // The sockets go on their own thread, while it still runs.
    QMetaObject::invokeMethod(
        m_context.get(), [this] { qDeleteAll(m_context->children()); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void OutputSender::StartUdp()
{
    auto *socket = new QUdpSocket(m_context.get());
    if (!socket->bind(QHostAddress::LocalHost, 0))
        qFatal("the scripted UDP server cannot bind a port on 127.0.0.1");
    m_port = socket->localPort();
    QObject::connect(socket, &QUdpSocket::readyRead, socket, [this, socket] {
        while (socket->hasPendingDatagrams()) {
            const QNetworkDatagram request = socket->receiveDatagram();
            const QByteArray data = request.data();
            const QHostAddress client = request.senderAddress();
            const auto clientPort = static_cast<quint16>(request.senderPort());
            if (data.startsWith(Prefix + "challenge rcon")) {
                socket->writeDatagram(ChallengeReply, client, clientPort);
            } else if (data.startsWith(Prefix + "rcon ") && m_commandNs == 0) {
                // Set before sending, so a repeated command does not bring the output a second
                // time. SendDatagrams returns after the last datagram, and m_done goes up once the
                // time is stored.
                m_commandNs = m_clock.nsecsElapsed();
                SendDatagrams(socket, client, clientPort);
                m_lastSentNs = m_clock.nsecsElapsed();
                m_done = true;
            }
        }
    });
}

// Datagrams in a row of one size, and a last one no longer, go out as one buffer: the kernel
// carries it to the receiving socket once and cuts it into the datagrams there, in their order.
// Each split reply's two fragments are such a row.
void OutputSender::JoinDatagrams(bool kernelSegments)
{
    constexpr int MostSegments = 64; // the kernel's limit
    for (qsizetype first = 0; first < m_datagrams.size();) {
        Send send{m_datagrams.at(first), 1, static_cast<quint16>(m_datagrams.at(first).size())};
        qsizetype next = first + 1;
        while (kernelSegments && next < m_datagrams.size() && send.datagrams < MostSegments &&
               m_datagrams.at(next - 1).size() == send.segment && m_datagrams.at(next).size() <= send.segment &&
               send.bytes.size() + m_datagrams.at(next).size() <= 65000) {
            send.bytes += m_datagrams.at(next);
            ++send.datagrams;
            ++next;
        }
        m_sends.append(send);
        first = next;
    }
}

// The sends from first to end, up to 64 to a sendmmsg; counts the datagrams the socket refused.
void OutputSender::SendBatches(int socket, const sockaddr_in &client, qsizetype first, qsizetype end)
{
    constexpr int Batch = 64;
    std::array<mmsghdr, Batch> messages{};
    std::array<iovec, Batch> parts{};
    struct Control {
        alignas(cmsghdr) char bytes[CMSG_SPACE(sizeof(quint16))];
    };
    std::array<Control, Batch> controls{};
    while (first < end) {
        const int count = static_cast<int>(std::min<qsizetype>(end - first, Batch));
        for (int i = 0; i < count; ++i) {
            const Send &send = m_sends.at(first + i);
            parts[i] = {const_cast<char *>(send.bytes.constData()), static_cast<size_t>(send.bytes.size())};
            messages[i] = {};
            msghdr &header = messages[i].msg_hdr;
            header.msg_name = const_cast<sockaddr_in *>(&client);
            header.msg_namelen = sizeof client;
            header.msg_iov = &parts[i];
            header.msg_iovlen = 1;
            if (send.datagrams > 1) {
                header.msg_control = controls[i].bytes;
                header.msg_controllen = sizeof controls[i].bytes;
                cmsghdr *control = CMSG_FIRSTHDR(&header);
                control->cmsg_level = SOL_UDP;
                control->cmsg_type = UDP_SEGMENT;
                control->cmsg_len = CMSG_LEN(sizeof(quint16));
                std::memcpy(CMSG_DATA(control), &send.segment, sizeof send.segment);
            }
        }
        const int sent = ::sendmmsg(socket, messages.data(), static_cast<unsigned>(count), 0);
        if (sent > 0) {
            first += sent;
        } else {
            m_refused += m_sends.at(first).datagrams; // the kernel would not take it: lost, as a server's would be
            ++first;
        }
    }
}

// The whole output at once, or a burst at a time while the receiver's queue has room. Nothing
// else waits on this thread, so the waits are short sleeps.
void OutputSender::SendDatagrams(QUdpSocket *socket, const QHostAddress &client, quint16 clientPort)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(client.toIPv4Address());
    address.sin_port = htons(clientPort);
    const int descriptor = static_cast<int>(socket->socketDescriptor());
    for (qsizetype next = 0; next < m_sends.size();) {
        while (m_pacing == Pacing::UnderReceiverBuffer && !m_queueUnknown) {
            const std::optional<qint64> queued = ReceiveQueueBytes(clientPort);
            if (!queued) {
                m_queueUnknown = true; // then all at once: the drops will say what that cost
                break;
            }
            if (next > 0 && *queued == 0)
                ++m_foundEmpty;
            if (*queued <= m_ceiling)
                break;
            ++m_foundFull;
            QThread::usleep(50);
        }
        const qsizetype burst = next == 0 ? FirstBurst : Burst;
        qsizetype end = next;
        qsizetype datagrams = 0;
        while (end < m_sends.size() && (m_pacing == Pacing::AllAtOnce || m_queueUnknown || datagrams < burst))
            datagrams += m_sends.at(end++).datagrams;
        SendBatches(descriptor, address, next, end);
        next = end;
    }
}

void OutputSender::StartTcp()
{
    auto *server = new QTcpServer(m_context.get());
    if (!server->listen(QHostAddress::LocalHost, 0))
        qFatal("the scripted TCP server cannot listen on 127.0.0.1");
    m_port = server->serverPort();
    QObject::connect(server, &QTcpServer::newConnection, server, [this, server] {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            // Without it the kernel holds the output's last short segment until the receiver's
            // delayed acknowledgement of the one before comes, up to 40 ms: a wait of the sender's.
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            auto reader = std::make_shared<SourcePacketReader>();
            auto endQueued = std::make_shared<bool>(false);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, reader, endQueued] {
                // TCP keeps no packet bounds, so a read may bring part of a packet or several.
                // Each connection has its own reader to put them together.
                reader->Add(socket->readAll());
                while (const auto packet = reader->Next()) {
                    if (packet->Type == SourcePacket::Auth) {
                        socket->write(EncodeSourcePacket({packet->Id, SourcePacket::ResponseValue, {}}));
                        socket->write(EncodeSourcePacket({packet->Id, SourcePacket::AuthResponse, {}}));
                    } else if (packet->Type == SourcePacket::Command && m_commandNs == 0) {
                        m_commandNs = m_clock.nsecsElapsed();
                        // Only the four id bytes of each packet change, so the stream keeps its
                        // length and the other noted places stay right.
                        for (const qsizetype place : std::as_const(m_idPlaces))
                            qToLittleEndian<qint32>(packet->Id, m_stream.data() + place);
                        socket->write(m_stream);
                    } else if (packet->Type == SourcePacket::ResponseValue && m_commandNs != 0 && !*endQueued) {
                        // Mirrored once the output before it is out, as the practice server does.
                        socket->write(EndPackets(packet->Id));
                        *endQueued = true;
                    }
                }
            });
            // The kernel has taken the last byte once nothing waits in the socket's own buffer.
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket, endQueued] {
                // The buffer also runs empty after the login replies, and perhaps between the
                // output and the end packets; endQueued rules these out. The check of m_done keeps
                // later writes from moving the time.
                if (*endQueued && !m_done && socket->bytesToWrite() == 0) {
                    m_lastSentNs = m_clock.nsecsElapsed();
                    m_done = true;
                }
            });
        }
    });
}
