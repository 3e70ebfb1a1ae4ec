#include "playerlist.h"

#include "ansi.h"
#include "bytetext.h"

#include <QList>

namespace {

constexpr int ShownPlayers = 10;
constexpr qsizetype LongestFirstLine = 200;

// A name as the page shows it: read as the server sent it (UTF-8 or the code page), its control
// characters dropped (a browser would show some as boxes, and a lone CR would break the line),
// markup escaped, and every character beyond ASCII as a numeric character reference. So the
// names put no byte into the page that a browser guessing its code page could read as a sign of
// another one.
QByteArray PageName(const QByteArray &name)
{
    QByteArray bytes;
    const QString text = FromServerText(name);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.category() == QChar::Other_Control)
            continue;
        if (ch == u'&')
            bytes += "&amp;";
        else if (ch == u'<')
            bytes += "&lt;";
        else if (ch == u'>')
            bytes += "&gt;";
        else if (ch.unicode() < 0x80)
            bytes += static_cast<char>(ch.unicode());
        else if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            bytes += "&#" + QByteArray::number(QChar::surrogateToUcs4(ch, text.at(++i))) + ';';
        else // half a character stands for nothing a browser could show
            bytes += "&#" + QByteArray::number(ch.isSurrogate() ? 0xFFFD : ch.unicode()) + ';';
    }
    return bytes;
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
