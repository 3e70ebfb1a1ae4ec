#include "sourcepacket.h"

#include <QtEndian>

namespace {

constexpr qsizetype SizeField = 4;
constexpr qsizetype Header = 8; // id and type, after the size

} // namespace

QByteArray EncodeSourcePacket(const SourcePacket &packet)
{
    QByteArray bytes(SizeField + Header, Qt::Uninitialized);
    qToLittleEndian<qint32>(static_cast<qint32>(Header + packet.Body.size() + 2), bytes.data());
    qToLittleEndian<qint32>(packet.Id, bytes.data() + 4);
    qToLittleEndian<qint32>(packet.Type, bytes.data() + 8);
    bytes += packet.Body;
    bytes += QByteArray(2, '\0');
    return bytes;
}

void SourcePacketReader::Add(const QByteArray &bytes)
{
    if (!m_fault.isEmpty())
        return;
    // What was read is let go of before the buffer grows, so it holds at most one packet and a piece.
    if (m_read > 0) {
        m_bytes.remove(0, m_read);
        m_read = 0;
    }
    m_bytes += bytes;
}

std::optional<SourcePacket> SourcePacketReader::Next()
{
    if (!m_fault.isEmpty() || Pending() < SizeField)
        return std::nullopt;
    const char *at = m_bytes.constData() + m_read;
    const qint32 size = qFromLittleEndian<qint32>(at);
    if (size < SmallestPacket || size > LargestPacket) {
        m_fault = "a packet of " + QByteArray::number(size) + " bytes, where a packet holds " +
                  QByteArray::number(SmallestPacket) + " to " + QByteArray::number(LargestPacket);
        return std::nullopt;
    }
    if (Pending() < SizeField + size)
        return std::nullopt;
    const QByteArrayView packet(at + SizeField, size);
    if (packet.at(size - 1) != '\0' || packet.at(size - 2) != '\0') {
        m_fault = "a packet whose body does not end as the protocol's do";
        return std::nullopt;
    }
    SourcePacket read;
    read.Id = qFromLittleEndian<qint32>(packet.data());
    read.Type = qFromLittleEndian<qint32>(packet.data() + 4);
    read.Body = packet.sliced(Header, size - Header - 2).toByteArray();
    m_read += SizeField + size;
    return read;
}
