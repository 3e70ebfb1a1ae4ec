#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// A server sends a datagram too long for one packet as split fragments:
//   FE FF FF FF, int32 sequence (little-endian), one byte (index << 4 | count), payload.
// The fragments of one datagram share the sequence number; the whole datagram is their payloads
// joined in index order.
bool IsSplitFragment(const QByteArray &datagram);

class SplitReassembler
{
public:
    static constexpr int MostPendingSets = 16;
    static constexpr qint64 IncompleteLifetimeMs = 10000;
    static constexpr qsizetype HeaderSize = 9;
    static constexpr qsizetype LargestPayload = 1391;

    // Takes one fragment that arrived at nowMs (a monotonic clock). Returns the whole datagram
    // once its last fragment is in. A malformed fragment, or one that contradicts its set, is
    // dropped (with the set it contradicts).
    std::optional<QByteArray> Add(const QByteArray &fragment, qint64 nowMs);
    void Clear();
    int PendingSets() const { return static_cast<int>(m_sets.size()); }

private:
    struct PendingSet {
        qint32 sequence = 0;
        int count = 0;
        qint64 firstSeenMs = 0;
        QList<QByteArray> payloads; // one slot per index; empty until that fragment arrives
        int received = 0;
    };
    void DropExpired(qint64 nowMs);

    QList<PendingSet> m_sets;
};
