#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>

#include <netinet/in.h>

#include <atomic>
#include <memory>
#include <optional>

// A server on 127.0.0.1 and a port the system picks: it answers the first challenge request that
// comes, then sends 100-byte print replies to whoever asked, as fast as it can, until told to stop.
// What the receiver's full buffer cannot hold the kernel drops (and counts, see KernelDrops).
//
// It must outrun every receiver it is measured against, or the figure is the sender's. On
// 127.0.0.1 the sending thread pays for a datagram's whole way, down to putting it into the
// receiver's buffer or dropping it there: some 4 us a datagram here, whether sent one to a call or
// 64 to a sendmmsg. So the replies go out with UDP segmentation (UDP_SEGMENT): 64 of them in one
// buffer that the kernel cuts into datagrams only at the receiving socket, paying the way there
// once for the 64; and from several threads. 64 is a quarter of what a receiver's buffer of the
// default size holds, so a burst alone does not overflow a buffer its receiver keeps emptied.
// Where the kernel cannot segment, each reply is a message of its own, 64 to a sendmmsg.
//
// The threads share the one socket: every datagram leaves from the port the client asked (the
// console takes nothing from any other), and the request comes in on the socket that answers it.
// Sockets of their own bound to the one port with SO_REUSEPORT measured no faster, and the kernel
// would hand the request to any one of them.
class FloodSender
{
public:
    static constexpr qsizetype ReplyBytes = 100;
    // Replies to a send: cut from one buffer where the kernel can, else messages to a sendmmsg.
    static constexpr int Batch = 64;

    explicit FloodSender(int threads = DefaultThreads());
    ~FloodSender();
    FloodSender(const FloodSender &) = delete;
    FloodSender &operator=(const FloodSender &) = delete;

    // Half the processors, at most 8: on 15 processors 4 threads sent a bare recvmmsg loop no more
    // than it took in, 7 outran it. No more, so that the receivers are not short of a processor;
    // KESTROW_FLOOD_THREADS overrides it.
    static int DefaultThreads();

    quint16 Port() const { return m_port; }
    int Threads() const { return m_threads; }
    // Whether the kernel cuts the replies from one buffer; if not, each is a message of its own.
    bool Segmenting() const { return m_segments > 1; }
    // Starts waiting for the challenge request, at most waitMs.
    void Start(int waitMs = 10000);
    void Stop();
    // Waits until every thread has ended (after Stop, or when no request came).
    void Wait();

    // The port the challenge request came from; 0 until one came.
    quint16 ClientPort() const { return m_clientPort; }
    bool Flooding() const { return m_flooding; }
    // The replies the socket took; those it refused are Refused, not Sent.
    qint64 Sent() const { return m_sent; }
    qint64 Refused() const { return m_refused; }
    // From the first reply sent to the last.
    double FloodSeconds() const { return (m_floodEndNs - m_floodStartNs) / 1e9; }
    double SentPerSecond() const { return FloodSeconds() > 0 ? Sent() / FloodSeconds() : 0; }

    // The number-th print reply of the flood.
    static QByteArray Reply(qint64 number);

private:
    void Run(int waitMs);
    void Flood();

    int m_socket = -1;
    quint16 m_port = 0;
    int m_threads = 1;
    int m_segments = 1;
    std::unique_ptr<QThread> m_thread;
    QElapsedTimer m_clock;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_flooding = false;
    std::atomic<quint16> m_clientPort = 0;
    std::atomic<qint64> m_next = 0; // the number of the next reply to send
    std::atomic<qint64> m_sent = 0;
    std::atomic<qint64> m_refused = 0;
    std::atomic<qint64> m_floodStartNs = 0;
    std::atomic<qint64> m_floodEndNs = 0;
};

// The datagrams the kernel dropped on the way in, before any socket: the per-processor backlog
// of the network stack, summed over /proc/net/softnet_stat (Linux); nothing where it does not say.
// For the whole machine, so read it before a flood and after.
std::optional<qint64> BacklogDrops();

// 127.0.0.1 and the port, for the system's own socket calls.
sockaddr_in Loopback(quint16 port);
// A UDP socket bound to 127.0.0.1 on a port the system picks, which port names; the benchmark
// ends where there is none.
int OpenLoopbackUdp(quint16 &port);
