#pragma once

#include <QtGlobal>

#include <functional>

// The least a client can do with a flood: a socket of its own, connected to the server, read with
// recvmmsg in a plain loop on the calling thread, counting the print replies and doing nothing
// else with them. What it takes in is the most any client could here, the limit the others are
// measured against.
class BareReceiver
{
public:
    static constexpr int Batch = 64;

    explicit BareReceiver(quint16 serverPort);
    ~BareReceiver();
    BareReceiver(const BareReceiver &) = delete;
    BareReceiver &operator=(const BareReceiver &) = delete;

    quint16 Port() const { return m_port; }
    // Asks for the challenge, as the console does, and waits at most waitMs for its reply.
    bool Challenge(int waitMs);
    // Counts print replies; once floodMs have passed since the first, calls stop and goes on
    // until nothing has come for quietMs.
    void Count(int floodMs, int quietMs, const std::function<void()> &stop);

    qint64 Counted() const { return m_counted; }
    // How often, between the first reply and the call to stop, it found nothing to read: a
    // receiver that the sender keeps busy hardly ever does.
    qint64 FoundEmpty() const { return m_foundEmpty; }
    // From the first reply taken in to the last.
    double Seconds() const { return m_seconds; }

private:
    int m_socket = -1;
    quint16 m_port = 0;
    qint64 m_counted = 0;
    qint64 m_foundEmpty = 0;
    double m_seconds = 0;
};
