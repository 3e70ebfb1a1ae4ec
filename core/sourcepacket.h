#pragma once

#include <QByteArray>

#include <optional>

// The TCP remote console of Source-engine servers: a stream of packets, each
//   size (int32, little-endian: the bytes that follow it, at least 10), request id (int32),
//   type (int32), a body ended by NUL, and one more NUL.
struct SourcePacket {
    enum Type : qint32 {
        ResponseValue = 0, // the output of a command, or an empty packet mirrored back
        Command = 2,       // from the client: a command; from the server: the answer to the password
        AuthResponse = 2,
        Auth = 3, // from the client: the password
    };
    qint32 Id = 0;
    qint32 Type = ResponseValue;
    QByteArray Body;
};

QByteArray EncodeSourcePacket(const SourcePacket &packet);

// Takes the stream as it arrives, in pieces of any length, and gives back whole packets. A size
// under 10, one over LargestPacket, or a packet whose body does not end in its two NULs is not of
// this protocol: the reader then says why and takes nothing more.
class SourcePacketReader
{
public:
    // Valve's servers send at most 4096 bytes a packet, splitting longer output; 64 KiB leaves room
    // for engines that go past that, and is all a stream of garbage can make the reader hold.
    static constexpr qint32 LargestPacket = 64 * 1024;
    static constexpr qint32 SmallestPacket = 10;

    void Add(const QByteArray &bytes);
    // The next whole packet, if one is in.
    std::optional<SourcePacket> Next();
    // Why the stream is not one of this protocol, once it is found not to be.
    const QByteArray &Fault() const { return m_fault; }
    // Bytes of a packet begun but not ended yet.
    qsizetype Pending() const { return m_bytes.size() - m_read; }

private:
    QByteArray m_bytes;
    qsizetype m_read = 0;
    QByteArray m_fault;
};
