#include "commandlist.h"

#include "ansi.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <array>

namespace {

constexpr qint64 ReadChunkBytes = 64 * 1024;
// How long the start-up reads lines between two event passes. An event pass costs several
// times a line, so one for every line tripled the time a full list takes to load.
constexpr qint64 EventSliceMs = 5;
// Lines read between two looks at the clock, which cost a fair part of a line each.
constexpr int LinesPerLookAtTheClock = 64;
// Editors on Windows may open a file saved as UTF-8 with these three bytes.
const QByteArray Utf8ByteOrderMark("\xEF\xBB\xBF");

// For every UTF-16 code unit: whether it is the character of an accepted Windows-1252 byte.
const std::array<bool, 65536> &AcceptedCharacters()
{
    static const std::array<bool, 65536> table = [] {
        std::array<bool, 65536> accepted{};
        for (int byte = 0; byte < 256; ++byte) {
            const QString character = FromAnsi(QByteArray(1, static_cast<char>(byte)));
            accepted[character.at(0).unicode()] = (byte >= 33 && byte <= 159) || (byte >= 161 && byte <= 255);
        }
        return accepted;
    }();
    return table;
}

QString TrimSpaces(const QString &line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && line.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && line.at(end - 1) == QLatin1Char(' '))
        --end;
    return line.mid(begin, end - begin);
}

// Handles one line of the command file; false when the list is full.
bool TakeLine(CommandList &list, const QByteArray &bytes, const std::function<void()> &afterEachLine)
{
    const QString line = TrimSpaces(FromAnsi(bytes));
    if (line.isEmpty())
        return true;
    if (!line.startsWith(QLatin1Char('#')) && !AddCommandEntry(list, line))
        return false;
    if (afterEachLine)
        afterEachLine();
    return true;
}

} // namespace

QString CommandFilePath(const QString &programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("comms.txt"));
}

bool LoadCommandList(CommandList &list, const QString &path, const std::function<void()> &afterEachLine)
{
    list.Loaded = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;

    QByteArray line;
    bool afterCarriageReturn = false;
    bool atStart = true;
    QByteArray chunk(ReadChunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(chunk.data(), chunk.size());
        if (read < 0)
            return false;
        if (read == 0)
            break;
        QByteArrayView bytes(chunk.constData(), read);
        if (atStart) {
            atStart = false;
            if (bytes.startsWith(Utf8ByteOrderMark))
                bytes = bytes.sliced(Utf8ByteOrderMark.size());
        }
        for (const char byte : bytes) {
            if (byte == '\n' && afterCarriageReturn) {
                afterCarriageReturn = false; // the LF of a CR LF
                continue;
            }
            afterCarriageReturn = byte == '\r';
            if (byte == '\r' || byte == '\n') {
                if (!TakeLine(list, line, afterEachLine))
                    return false;
                line.clear();
                continue;
            }
            line.append(byte);
            if (line.size() > LongestCommandLine)
                return false;
        }
    }
    if (!line.isEmpty() && !TakeLine(list, line, afterEachLine))
        return false;
    list.Loaded = true;
    return true;
}

std::function<void()> EventPassesEveryFewMilliseconds()
{
    return [sinceEvents = QElapsedTimer(), lines = 0]() mutable {
        if (sinceEvents.isValid() && (++lines % LinesPerLookAtTheClock != 0 || !sinceEvents.hasExpired(EventSliceMs)))
            return;
        QCoreApplication::processEvents();
        sinceEvents.start();
    };
}

bool AddCommandEntry(CommandList &list, const QString &text)
{
    if (list.Entries.size() >= MostCommandEntries)
        return false;
    list.Entries.append(text.toLower());
    return true;
}

void SortCommandList(CommandList &list)
{
    // Equal entries are equal texts, so an unstable sort gives the same list as any other.
    std::sort(list.Entries.begin(), list.Entries.end());
}

QString FindCommandMatch(const CommandList &list, const QString &word)
{
    // In an ascending list every entry that begins with the word comes at or after the place
    // where the word itself would stand, and the first entry there is the first that can.
    const auto candidate = std::lower_bound(list.Entries.cbegin(), list.Entries.cend(), word);
    if (candidate == list.Entries.cend() || !candidate->startsWith(word))
        return {};
    return *candidate;
}

bool IsAcceptedCharacter(QChar character)
{
    return AcceptedCharacters()[character.unicode()];
}

QString CurrentWord(const QString &text, int selectionStart)
{
    if (selectionStart <= 0 || selectionStart > text.size())
        return {};
    int begin = selectionStart;
    while (begin > 0 && IsAcceptedCharacter(text.at(begin - 1)))
        --begin;
    return text.mid(begin, selectionStart - begin).toLower();
}

std::optional<CommandBoxState> CompleteText(const CommandList &list, const CommandBoxState &box)
{
    if (!list.Loaded)
        return std::nullopt;
    const qsizetype selectionEnd = qsizetype(box.SelectionStart) + box.SelectionLength;
    if (box.SelectionStart < 0 || box.SelectionLength < 0 || selectionEnd > box.Text.size() ||
        box.Text.size() > LongestCommandLine)
        return std::nullopt;
    const QString word = CurrentWord(box.Text, box.SelectionStart);
    if (word.isEmpty())
        return std::nullopt;
    const QString match = FindCommandMatch(list, word);
    if (match.isEmpty())
        return std::nullopt;
    const QString rest = match.mid(word.size());
    if (box.Text.size() - box.SelectionLength + rest.size() > LongestCommandLine)
        return std::nullopt;
    return CommandBoxState{box.Text.left(box.SelectionStart) + rest + box.Text.mid(selectionEnd), box.SelectionStart,
                           static_cast<int>(rest.size())};
}
