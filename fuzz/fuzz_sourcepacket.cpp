// Any bytes as the TCP remote-console stream of a Source server, cut into pieces as the input
// chooses and read as the session reads it: each piece added, then every whole packet taken. A
// server can send anything and TCP cuts it anywhere, so the reader must give the same packets and
// the same fault whatever the cutting, hold no more than one packet and a piece, and stop for good
// at a fault.
//
// The input: one byte whose low three bits say how many piece-length bytes follow (none: the
// stream in one piece), those bytes, taken in turn and over again, then the stream.
#include "sourcepacket.h"

#include <QList>
#include <QtEndian>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr qsizetype SizeField = 4;
constexpr qsizetype Overhead = SizeField + 8 + 2; // size, id, type, the two NULs

// 1 to 64 bytes, 16 to 1,024, 256 to 16,384 or 4,096 to 262,144: single bytes that cut the size
// field, TCP segments, and pieces longer than the largest packet.
qsizetype PieceLength(uint8_t byte)
{
    return static_cast<qsizetype>(1 + (byte & 63)) << ((byte >> 6) * 4);
}

// What the protocol makes of the bytes at `at`, said from the packet layout rather than from the
// reader: not enough of them to tell yet, a whole packet, or bytes no packet begins with.
enum class At { Short, Whole, Bad };

At PacketAt(const QByteArray &stream, qsizetype at)
{
    const qsizetype left = stream.size() - at;
    if (left < SizeField)
        return At::Short;
    const qint32 size = qFromLittleEndian<qint32>(stream.constData() + at);
    if (size < SourcePacketReader::SmallestPacket || size > SourcePacketReader::LargestPacket)
        return At::Bad;
    if (left < SizeField + size)
        return At::Short;
    const char *end = stream.constData() + at + SizeField + size;
    return end[-1] == '\0' && end[-2] == '\0' ? At::Whole : At::Bad;
}

struct Read {
    QList<SourcePacket> packets;
    QByteArray fault;
    qsizetype pending = 0;
};

// Feeds the stream in pieces of the given lengths, taken in turn (none: all of it at once), and
// aborts at the first broken promise of the reader.
Read Feed(const QByteArray &stream, const QList<qsizetype> &lengths)
{
    SourcePacketReader reader;
    Read read;
    qsizetype added = 0;    // bytes the reader took in, before any fault
    qsizetype consumed = 0; // bytes of the packets given back
    qsizetype at = 0;
    for (qsizetype turn = 0; at < stream.size() || turn == 0; ++turn) {
        const qsizetype length = lengths.isEmpty() ? stream.size() : lengths[turn % lengths.size()];
        const QByteArray piece = stream.mid(at, length);
        at += piece.size();

        const QByteArray faultBefore = reader.Fault();
        const qsizetype pendingBefore = reader.Pending();
        reader.Add(piece);
        if (!faultBefore.isEmpty()) {
            // A stream found not to be of the protocol is done with: nothing more is kept.
            if (reader.Pending() != pendingBefore || reader.Fault() != faultBefore || reader.Next())
                abort();
            continue;
        }
        added += piece.size();
        // One packet begun and the piece that came with it, whatever the server sends.
        if (reader.Pending() > SourcePacketReader::LargestPacket + SizeField + piece.size())
            abort();

        while (const std::optional<SourcePacket> packet = reader.Next()) {
            if (!reader.Fault().isEmpty())
                abort();
            if (packet->Body.size() > SourcePacketReader::LargestPacket - SourcePacketReader::SmallestPacket)
                abort();
            // The packet is the very bytes where the last one ended, read for what they say.
            if (PacketAt(stream, consumed) != At::Whole)
                abort();
            const QByteArray bytes = EncodeSourcePacket(*packet);
            if (stream.mid(consumed, bytes.size()) != bytes)
                abort();
            consumed += Overhead + packet->Body.size();
            read.packets.append(*packet);
        }
        // Nothing lost, nothing held twice.
        if (reader.Pending() != added - consumed)
            abort();
        if (!reader.Fault().isEmpty()) {
            // A fault stays, and no packet comes out behind it.
            const QByteArray fault = reader.Fault();
            if (reader.Next() || reader.Fault() != fault)
                abort();
        }
        if (lengths.isEmpty())
            break;
    }
    read.fault = reader.Fault();
    read.pending = reader.Pending();
    // The reader stops where the protocol does: at bytes that cannot begin a packet when it says
    // so, and otherwise only at a packet not in whole yet, never one it could have given.
    if (PacketAt(stream, consumed) != (read.fault.isEmpty() ? At::Short : At::Bad))
        abort();
    return read;
}

bool Same(const QList<SourcePacket> &a, const QList<SourcePacket> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].Id != b[i].Id || a[i].Type != b[i].Type || a[i].Body != b[i].Body)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t count = data[0] % 8;
    if (size < 1 + count)
        return 0;
    QList<qsizetype> lengths;
    for (size_t i = 0; i < count; ++i)
        lengths.append(PieceLength(data[1 + i]));
    const QByteArray stream(reinterpret_cast<const char *>(data + 1 + count), static_cast<qsizetype>(size - 1 - count));

    const Read whole = Feed(stream, {});
    if (lengths.isEmpty())
        return 0;
    const Read cut = Feed(stream, lengths);
    if (!Same(whole.packets, cut.packets) || whole.fault != cut.fault)
        abort();
    // Without a fault both hold the same unfinished packet; with one, the cut reader stopped
    // taking pieces in, so it may hold less.
    if (whole.fault.isEmpty() && whole.pending != cut.pending)
        abort();
    return 0;
}
