#include "playerlist.h"

#include "protocol.h"

#include <QByteArrayView>
#include <QList>

#include <algorithm>

namespace {

constexpr int ShownPlayers = 10;
const QByteArray FieldSeparator(" : ");
const QByteArray HeaderLine("userid : uniqueid : name");
// Spelt out: PacketPrefix lives in another file, and may not be made yet when this is.
const QByteArray RejectStart("\xFF\xFF\xFF\xFF\x39", 5); // the prefix and '9'
// How a server's print reply begins when it refuses a command.
const QByteArray RefusalStarts[] = {"Bad rcon_password", "You have been banned", "Bad challenge"};
constexpr qsizetype LongestRefusal = 200;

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

// The server's own count line: "<n> users".
std::optional<int> UserCount(QByteArrayView line)
{
    line = TrimSpaces(line);
    if (!line.endsWith(" users"))
        return std::nullopt;
    const QByteArrayView digits = line.chopped(6);
    if (digits.isEmpty() || digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), IsDigit))
        return std::nullopt;
    return digits.toInt();
}

std::optional<QByteArray> Refusal(const QByteArray &cleanedText, const QByteArray &text)
{
    const bool rejected = cleanedText.startsWith(RejectStart);
    QByteArray said;
    for (const QByteArray &line : QByteArrayView(text).sliced(rejected ? 1 : 0).toByteArray().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            said += (said.isEmpty() ? "" : " ") + trimmed;
    }
    const bool refused = rejected || std::any_of(std::begin(RefusalStarts), std::end(RefusalStarts),
                                                 [&said](const QByteArray &start) { return said.startsWith(start); });
    if (!refused)
        return std::nullopt;
    return said.left(LongestRefusal);
}

} // namespace

PlayerList ReadPlayerList(const QByteArray &cleanedText)
{
    const QByteArray text = WithoutFraming(cleanedText);
    QList<QByteArray> names;
    bool sawHeader = false;
    bool sawPlayer = false;
    int playerLines = 0;
    std::optional<int> counted;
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
            ++playerLines;
            if (names.size() < ShownPlayers)
                names.append(EscapedForHtml(name));
        } else if (const auto count = UserCount(line)) {
            counted = count;
        }
    }

    PlayerList list;
    list.players = counted.value_or(playerLines);
    list.continuation = sawPlayer && !sawHeader;
    if (!sawHeader && !sawPlayer)
        list.refusal = Refusal(cleanedText, text);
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
