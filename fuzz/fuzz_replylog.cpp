// Arbitrary datagrams through the console's reply path: the server's text of the datagram, and
// the text the reply log receives, which never holds a NUL or a lone CR.
#include "consoletext.h"
#include "serverreply.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString log = ReplyLogText(ReadServerDatagram(datagram).Text);
    if (log.contains(QChar(0)) || log.contains(QLatin1Char('\r')))
        abort();
    return 0;
}
