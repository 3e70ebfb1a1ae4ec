#pragma once

#include <QByteArray>
#include <QThread>

#include <atomic>
#include <memory>

// A server on 127.0.0.1 and a port the system picks, on a thread of its own: it answers the
// first challenge request that comes, then sends 100-byte print replies to whoever asked, as
// fast as its socket takes them, until told to stop. What the receiver's full buffer cannot
// hold the kernel drops (and counts, see KernelDrops). A plain socket, since it lives on the
// sending thread.
class FloodSender
{
public:
    static constexpr qsizetype ReplyBytes = 100;

    FloodSender();
    ~FloodSender();
    FloodSender(const FloodSender &) = delete;
    FloodSender &operator=(const FloodSender &) = delete;

    quint16 Port() const { return m_port; }
    // Starts waiting for the challenge request, at most waitMs.
    void Start(int waitMs = 10000);
    void Stop();
    // Waits until the thread has ended (after Stop, or when no request came).
    void Wait();

    // The port the challenge request came from; 0 until one came.
    quint16 ClientPort() const { return m_clientPort; }
    bool Flooding() const { return m_flooding; }
    qint64 Sent() const { return m_sent; }
    // The number-th print reply of the flood.
    static QByteArray Reply(qint64 number);

private:
    void Run(int waitMs);

    int m_socket = -1;
    quint16 m_port = 0;
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_flooding = false;
    std::atomic<quint16> m_clientPort = 0;
    std::atomic<qint64> m_sent = 0;
};
