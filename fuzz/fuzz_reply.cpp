// Arbitrary datagrams, one after another, through the reading of server datagrams and the joining
// of them into replies: every byte of text a datagram holds is passed on once and in order, a
// whole reply never holds more than its bound, and nothing holds a NUL; a reply with a reject in
// it is a refusal, whose words are bounded.
#include "protocol.h"
#include "replyassembler.h"
#include "serverreply.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte says into how many datagrams the rest is cut.
    const int count = 1 + data[0] % 8;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    const qsizetype length = (input.size() + count - 1) / count;

    ReplyAssembler assembler;
    QByteArray passed;
    assembler.OnText = [&passed](const QByteArray &text, bool) { passed += text; };
    assembler.OnComplete = [](const ReplyAssembler::Whole &reply) {
        if (reply.Text.size() > ReplyAssembler::LongestWholeReply || reply.Text.contains('\0'))
            abort();
        const std::optional<Refusal> refusal = ReadRefusal(reply.Text, reply.Rejected);
        if (reply.Rejected && !refusal)
            abort();
        if (refusal && refusal->Words.size() > 200)
            abort();
    };
    QByteArray texts;
    for (qsizetype at = 0; at < input.size() || at == 0; at += qMax<qsizetype>(length, 1)) {
        const QByteArray datagram = input.mid(at, length);
        const ServerDatagram read = ReadServerDatagram(datagram);
        if (read.Text.contains('\0') || read.Text.size() > qMax<qsizetype>(datagram.size(), 9))
            abort();
        texts += read.Text;
        assembler.Add(read, at);

        RconSession parsed;
        parsed.ChallengeNumber = "kept";
        ParseChallengeReply(parsed, datagram);
        if (parsed.ChallengeNumber != "kept" && read.Kind != DatagramKind::ChallengeReply)
            abort();
        if (input.isEmpty())
            break;
    }
    assembler.Finish();
    if (passed != texts)
        abort();
    return 0;
}
