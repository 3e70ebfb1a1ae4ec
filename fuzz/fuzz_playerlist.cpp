// Arbitrary replies through the statistics program's chain: player names, page text. Whatever a
// server sends, the page holds ten fields joined by nine "<br>" and no markup of its own.
#include "playerlist.h"
#include "serverreply.h"
#include "statspage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const PlayerList list = ReadPlayerList(ReadServerDatagram(datagram).Text);
    if (list.body.count("<br>") != 9 || list.players < 0)
        abort();
    if (list.format != ListFormat::None && list.unknownCommand)
        abort();
    QByteArray names = list.body;
    names.replace("<br>", "");
    if (names.contains('<') || names.contains('>'))
        abort();

    const QByteArray page = StatsPageText(QStringLiteral("Server"), list.body,
                                          PageStamp{QStringLiteral("1/2/26"), QStringLiteral("10:00:00")});
    if (!page.endsWith("</html>\r\n") || page.count("\r\n") != 4)
        abort();
    return 0;
}
