#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QThread>

#include <netinet/in.h>

#include <atomic>
#include <memory>
#include <optional>

class QHostAddress;
class QObject;
class QUdpSocket;

// A scripted server on 127.0.0.1 and a port the system picks, on a thread of its own, that answers
// the first command it is sent with one long output, in the bytes a real server sends it in:
//   - UDP: the challenge protocol of GoldSrc servers. It answers the challenge request, then the
//     command with print texts of at most 1399 characters, cut wherever the text passes that (in
//     the middle of a line too), each sent as the practice server sends it: FF FF FF FF 'l', the
//     text, two NULs, and as split fragments of 1391 bytes once that passes 1400 bytes.
//   - TCP: the remote console of Source servers. It takes any password, then answers the command
//     with packets of at most 4096 bytes of body, and the empty packet the client sends after the
//     command with its mirror and a packet holding 00 00 00 01.
// Every byte it sends is made before the command comes: answering takes nothing but the sends.
// On 127.0.0.1 a sender pays for each datagram's whole way into its receiver's buffer, some 4 us:
// one at a time it was no faster than the console reads. So the datagrams go 64 sends to a
// sendmmsg, and a split reply's two fragments as one buffer that the kernel cuts into the two
// only at the receiving socket (UDP_SEGMENT, where the kernel can), in their order.
// Nothing else runs on its thread, so the console (or a bare receiver) on another thread never
// waits for it to be handed the processor.
//
// Over UDP nothing tells a sender how fast its receiver reads, and 1 MB sent at once can be more
// than the console's receive buffer holds: the kernel drops the rest. So besides sending it all at
// once, as a server does, it can keep the receiver's queue under half the buffer the console asks
// for: before every burst of datagrams it reads the receiver's queue (the rx_queue column of
// /proc/net/udp) and waits while that is over the ceiling. A queue found empty before a burst,
// after the first, means the receiver may have waited for the sender; FoundEmpty counts those.
class OutputSender
{
public:
    enum class Protocol { Udp, Tcp };
    enum class Pacing { AllAtOnce, UnderReceiverBuffer }; // UDP; TCP has the kernel's flow control

    // The datagrams sent between two looks at the receiver's queue: 64 of the output's hold some
    // 100 KB of the kernel's memory, a small part of the room left above the queue's ceiling.
    static constexpr int Burst = 64;
    // The first burst is larger: reading is quick and showing slow, so a receiver's first pass
    // takes in a burst of 64 about as fast as it comes, and the next look would find the queue
    // empty while the receiver is busy with what it took. 256 of the output's datagrams hold
    // some 400 KB of the kernel's memory, under half the ceiling.
    static constexpr int FirstBurst = 4 * Burst;
    // What the console's endpoint asks of the kernel for its receive buffer (core/endpoint.cpp).
    static constexpr int ConsoleReceiveBuffer = 1024 * 1024;

    // Times are nanoseconds on the clock given, which the caller reads too.
    OutputSender(Protocol protocol, Pacing pacing, const QByteArray &output, const QElapsedTimer &clock);
    ~OutputSender();
    OutputSender(const OutputSender &) = delete;
    OutputSender &operator=(const OutputSender &) = delete;

    quint16 Port() const { return m_port; }
    // What the output goes out as: datagrams (UDP) or packets (TCP, the two end packets too),
    // and their bytes, headers and all.
    int Messages() const { return m_messages; }
    qint64 Bytes() const { return m_bytes; }

    // Whether the whole output has been handed to the kernel since the command came.
    bool Done() const { return m_done; }
    // When the command came in, and when the kernel had taken the last byte of the output.
    qint64 CommandNs() const { return m_commandNs; }
    qint64 LastSentNs() const { return m_lastSentNs; }
    // Datagrams its socket did not take (UDP): each is text the receiver never sees.
    int Refused() const { return m_refused; }
    // Kept under the receiver's buffer: the most the queue is let hold before a burst, in bytes of
    // the kernel's memory; how often a look found it empty (after the first burst) or over the
    // ceiling; and whether the queue could be read at all (Linux).
    qint64 QueueCeiling() const { return m_ceiling; }
    int FoundEmpty() const { return m_foundEmpty; }
    int FoundFull() const { return m_foundFull; }
    bool QueueUnknown() const { return m_queueUnknown; }

private:
    void StartUdp();
    void StartTcp();
    void JoinDatagrams(bool kernelSegments);
    void SendDatagrams(QUdpSocket *socket, const QHostAddress &client, quint16 clientPort);
    void SendBatches(int socket, const sockaddr_in &client, qsizetype first, qsizetype end);

    // What one send hands the kernel: datagrams of one size, the last no longer, in one buffer.
    struct Send {
        QByteArray bytes;
        int datagrams = 1;
        quint16 segment = 0; // the size the kernel cuts it at
    };

    Protocol m_protocol;
    Pacing m_pacing;
    qint64 m_ceiling = 0;
    const QElapsedTimer &m_clock;
    QList<QByteArray> m_datagrams; // UDP
    QList<Send> m_sends;           // UDP: the datagrams as they are sent
    QByteArray m_stream;           // TCP: the output packets, their ids written once the command's is known
    QList<qsizetype> m_idPlaces;   // where each packet's id goes in m_stream
    int m_messages = 0;
    qint64 m_bytes = 0;
    quint16 m_port = 0;
    QThread m_thread;
    std::unique_ptr<QObject> m_context; // lives on m_thread, and the sockets with it
    std::atomic<bool> m_done = false;
    std::atomic<qint64> m_commandNs = 0;
    std::atomic<qint64> m_lastSentNs = 0;
    std::atomic<int> m_refused = 0;
    std::atomic<int> m_foundEmpty = 0;
    std::atomic<int> m_foundFull = 0;
    std::atomic<bool> m_queueUnknown = false;
};

// The receive buffer the kernel gives a UDP socket that asks for so many bytes, as the console's
// endpoint does: Linux doubles what is asked for, within its limit.
qint64 GrantedReceiveBuffer(int asked);
