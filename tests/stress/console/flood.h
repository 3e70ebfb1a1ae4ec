#pragma once

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

#include <optional>

// One datagram of a flood at the console: who sends it, and what reaches the window when it
// arrives (the datagram itself, or the whole reply it completes when it is the last fragment
// of a split set). Nothing reaches the window for a stranger's datagram or a bad fragment.
struct Shot {
    int Sender = 0; // 0: the server; 1 to Strangers: other sockets on the loopback
    QByteArray Bytes;
    std::optional<QByteArray> Whole;
};

// Builds the flood burst by burst from a fixed seed, so a failing run can be repeated: real
// server replies, cut and empty ones, random bytes, malformed split fragments, a valid split
// reply, 65,507-byte datagrams, and strangers that send look-alikes of all of these.
class FloodPlan
{
public:
    static constexpr int Strangers = 4;
    static constexpr qsizetype LargestDatagram = 65507;

    // Hostile: from the server only what shows nothing (empty datagrams, bad fragments) and, in
    // every fifth burst, the split reply; the log hardly grows. Mixed: real replies as well.
    enum class Mix { Hostile, Mixed };

    explicit FloodPlan(quint32 seed);

    // size datagrams, among them a stranger's 65,507-byte datagram (and in every fiftieth mixed
    // burst one of the server's); the last one a numbered print reply of the server that ends the burst.
    QList<Shot> Burst(int size, Mix mix);

private:
    void AddServerShot(QList<Shot> &shots, Mix mix);
    void AddStrangerShot(QList<Shot> &shots);
    void AddMalformedFragment(QList<Shot> &shots);
    QByteArray AnyFixture();
    QByteArray Cut(const QByteArray &datagram);
    QByteArray RandomBytes(qsizetype size);
    QByteArray LargestPrint(const QByteArray &who);
    int AnyStranger() { return 1 + static_cast<int>(m_random.bounded(Strangers)); }

    QRandomGenerator m_random;
    QList<QByteArray> m_fixtures;
    QList<QByteArray> m_cuttable;
    QByteArray m_splitFirst;
    QByteArray m_splitSecond;
    QByteArray m_splitWhole;
    int m_burst = 0;
    int m_counter = 0;
    qint32 m_nextSequence = 0x10000;
};
