// Arbitrary datagrams through the console's whole reply path: cleaning with a fresh session,
// banner lines, and the text the reply log receives, which never holds a NUL or a lone CR.
#include "consoletext.h"
#include "protocol.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    RconSession session;
    const QString log = ReplyLogText(CleanReplyText(session, datagram));
    if (log.contains(QChar(0)) || log.contains(QLatin1Char('\r')))
        abort();
    return 0;
}
