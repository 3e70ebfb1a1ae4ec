// Arbitrary datagrams through the cleaning every reply gets, with a fresh session each time,
// and through the challenge parser on its own.
#include "protocol.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    RconSession session;
    const QByteArray cleaned = CleanReplyText(session, datagram);
    // Every line feed left is the end of a CR LF the cleaning made.
    for (qsizetype i = cleaned.indexOf('\n'); i >= 0; i = cleaned.indexOf('\n', i + 1)) {
        if (i == 0 || cleaned.at(i - 1) != '\r')
            abort();
    }
    RconSession parsed;
    parsed.ChallengeNumber = "kept";
    ParseChallengeReply(parsed, datagram);
    const bool kept = parsed.ChallengeNumber == "kept";
    if (!kept && (parsed.ChallengeNumber != session.ChallengeNumber || parsed.ChallengeNumber.size() > datagram.size()))
        abort();
    if (kept && !session.ChallengeNumber.isEmpty() && session.ChallengeNumber != "kept")
        abort();
    return 0;
}
