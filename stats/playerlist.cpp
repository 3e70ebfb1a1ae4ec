#include "playerlist.h"

#include "protocol.h"

#include <QByteArrayView>
#include <QList>

namespace {

constexpr int ShownPlayers = 10;
const QByteArray FieldSeparator(" : ");
const QByteArray HeaderLine("userid : uniqueid : name");

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

QByteArrayView TrimSpaces(QByteArrayView text)
{
    while (!text.isEmpty() && text.front() == ' ')
        text = text.sliced(1);
    while (!text.isEmpty() && text.back() == ' ')
        text.chop(1);
    return text;
}

// A print reply opens with the prefix and the letter l; what follows is the server's text.
// Every other prefix left in the text is dropped by itself.
QByteArray WithoutFraming(const QByteArray &cleanedText)
{
    QByteArray text;
    text.reserve(cleanedText.size());
    qsizetype from = 0;
    while (from < cleanedText.size()) {
        const qsizetype prefix = cleanedText.indexOf(PacketPrefix, from);
        if (prefix < 0) {
            text.append(QByteArrayView(cleanedText).sliced(from));
            break;
        }
        text.append(QByteArrayView(cleanedText).sliced(from, prefix - from));
        from = prefix + PacketPrefix.size();
        if (from < cleanedText.size() && cleanedText.at(from) == 'l')
            ++from;
    }
    text.replace('\0', QByteArrayView());
    return text;
}

bool IsHeaderLine(QByteArrayView line)
{
    line = TrimSpaces(line);
    if (line.startsWith('l'))
        line = line.sliced(1);
    return line == HeaderLine;
}

// A player line: optional spaces, the decimal user id, " : ", the unique id, " : ", and the
// name, which runs to the end of the line and may itself hold ": ".
bool ReadPlayerName(QByteArrayView line, QByteArray &name)
{
    qsizetype at = 0;
    while (at < line.size() && line[at] == ' ')
        ++at;
    const qsizetype idStart = at;
    while (at < line.size() && IsDigit(line[at]))
        ++at;
    if (at == idStart || !line.sliced(at).startsWith(FieldSeparator))
        return false;
    const QByteArrayView rest = line.sliced(at + FieldSeparator.size());
    const qsizetype nameSeparator = rest.indexOf(FieldSeparator);
    if (nameSeparator < 0)
        return false;
    name = TrimSpaces(rest.sliced(nameSeparator + FieldSeparator.size())).toByteArray();
    return true;
}

QByteArray EscapedForHtml(const QByteArray &text)
{
    QByteArray escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

PlayerList ReadPlayerList(const QByteArray &cleanedText)
{
    const QByteArray text = WithoutFraming(cleanedText);
    QList<QByteArray> names;
    bool sawHeader = false;
    bool sawPlayer = false;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QByteArrayView line = QByteArrayView(text).sliced(start, end - start);
        start = end + 1;
        // Lines end in CR LF after cleaning, and in CR CR LF where the server sent CR LF itself.
        while (line.endsWith('\r'))
            line.chop(1);

        QByteArray name;
        if (IsHeaderLine(line)) {
            sawHeader = true;
        } else if (ReadPlayerName(line, name)) {
            sawPlayer = true;
            if (names.size() < ShownPlayers)
                names.append(EscapedForHtml(name));
        }
    }

    PlayerList list;
    list.continuation = sawPlayer && !sawHeader;
    for (int field = 0; field < ShownPlayers; ++field) {
        if (field > 0)
            list.body += "<br>";
        if (field < names.size())
            list.body += names.at(field);
    }
    return list;
}

QByteArray ExtractPlayerList(const QByteArray &cleanedText)
{
    return ReadPlayerList(cleanedText).body;
}
