#include "splitreassembly.h"

#include <QtEndian>

#include <algorithm>

namespace {
const QByteArray SplitPrefix("\xFE\xFF\xFF\xFF", 4);
}

bool IsSplitFragment(const QByteArray &datagram)
{
    return datagram.startsWith(SplitPrefix);
}

std::optional<QByteArray> SplitReassembler::Add(const QByteArray &fragment, qint64 nowMs)
{
    DropExpired(nowMs);
    const qsizetype payloadSize = fragment.size() - HeaderSize;
    if (!IsSplitFragment(fragment) || payloadSize < 1 || payloadSize > LargestPayload)
        return std::nullopt;

    const qint32 sequence = qFromLittleEndian<qint32>(fragment.constData() + 4);
    const auto layout = static_cast<unsigned char>(fragment.at(8));
    const int index = layout >> 4;
    const int count = layout & 0x0F;
    if (count == 0 || index >= count)
        return std::nullopt;

    auto set = std::find_if(m_sets.begin(), m_sets.end(),
                            [sequence](const PendingSet &pending) { return pending.sequence == sequence; });
    if (set != m_sets.end() && set->count != count) {
        m_sets.erase(set);
        return std::nullopt;
    }
    if (set == m_sets.end()) {
        if (m_sets.size() >= MostPendingSets)
            m_sets.removeFirst(); // the oldest set makes room: a flood cannot grow memory
        PendingSet fresh{sequence, count, nowMs, QList<QByteArray>(count), 0};
        m_sets.append(fresh);
        set = m_sets.end() - 1;
    }

    QByteArray &slot = set->payloads[index];
    if (slot.isEmpty())
        ++set->received;
    slot = fragment.sliced(HeaderSize);
    if (set->received < set->count)
        return std::nullopt;

    QByteArray whole = set->payloads.join();
    m_sets.erase(set);
    return whole;
}

void SplitReassembler::Clear()
{
    m_sets.clear();
}

void SplitReassembler::DropExpired(qint64 nowMs)
{
    m_sets.removeIf([nowMs](const PendingSet &pending) { return nowMs - pending.firstSeenMs >= IncompleteLifetimeMs; });
}
