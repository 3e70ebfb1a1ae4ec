#include "playerlist.h"

#include "ansi.h"
#include "bytetext.h"

#include <QList>

namespace {

constexpr int ShownPlayers = 10;
constexpr qsizetype LongestFirstLine = 200;

// A name as the page shows it: read as the server sent it (UTF-8 or the code page), markup
// escaped, and back in the page's code page.
QByteArray PageName(const QByteArray &name)
{
    QString text = FromServerText(name);
    text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
    return ToAnsiWithReferences(text);
}

} // namespace

PlayerList ReadPlayerList(const QByteArray &replyText)
{
    const PlayerTable table = ReadPlayerTable(replyText);
    PlayerList list;
    list.format = table.format;
    list.unknownCommand = table.unknownCommand;
    QList<QByteArray> names;
    for (const PlayerRow &row : table.rows) {
        if (!CountsAsPlayer(table.format, row))
            continue;
        ++list.players;
        if (names.size() < ShownPlayers)
            names.append(PageName(row.name));
    }
    names.resize(ShownPlayers);
    list.body = names.join("<br>");
    return list;
}

QByteArray ExtractPlayerList(const QByteArray &replyText)
{
    return ReadPlayerList(replyText).body;
}

QByteArray FirstLine(const QByteArray &replyText)
{
    for (const QByteArrayView line : Lines(replyText)) {
        const QByteArrayView text = line.trimmed();
        if (!text.isEmpty())
            return text.first(qMin(LongestFirstLine, text.size())).toByteArray();
    }
    return {};
}
