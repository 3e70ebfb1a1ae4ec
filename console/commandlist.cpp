#include "commandlist.h"

#include "ansi.h"
#include "filesave.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

namespace {

constexpr qint64 ReadChunkBytes = 64 * 1024;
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

// Leading and trailing spaces go; tabs stay.
QByteArrayView TrimSpaces(QByteArrayView line)
{
    while (!line.isEmpty() && line.front() == ' ')
        line = line.sliced(1);
    while (!line.isEmpty() && line.back() == ' ')
        line.chop(1);
    return line;
}

// Handles one line of the command file; false when the list is full.
bool TakeLine(CommandList &list, QByteArrayView bytes, const std::function<void()> &afterEachLine)
{
    const QByteArrayView text = TrimSpaces(bytes);
    if (text.isEmpty())
        return true;
    if (!text.startsWith('#') && !AddCommandEntry(list, FromAnsi(text.toByteArray())))
        return false;
    if (afterEachLine)
        afterEachLine();
    return true;
}

// Hands every line of the file, from where it stands, to take (without its line end: CR LF, CR
// or LF; a UTF-8 byte-order mark at the start skipped), until take says no more. A line longer
// than the command box holds is no command, and is skipped whole. False when the file cannot be
// read.
template <typename Take> bool ForEachLine(QFile &file, Take take)
{
    QByteArray line;
    bool overlong = false;
    bool afterCarriageReturn = false;
    bool atStart = true;
    QByteArray chunk(ReadChunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(chunk.data(), chunk.size());
        if (read < 0)
            return false;
        if (read == 0)
            break;
        const char *at = chunk.constData();
        const char *const end = at + read;
        if (atStart) {
            atStart = false;
            if (QByteArrayView(at, read).startsWith(Utf8ByteOrderMark))
                at += Utf8ByteOrderMark.size();
        }
        if (afterCarriageReturn && at != end && *at == '\n')
            ++at; // the LF of a CR LF that a chunk boundary split
        afterCarriageReturn = false;
        while (at != end) {
            const char *const lineEnd = std::find_if(at, end, [](char c) { return c == '\r' || c == '\n'; });
            if (!overlong && line.size() + (lineEnd - at) > LongestCommandLine) {
                overlong = true;
                line.clear();
            }
            if (!overlong)
                line.append(at, lineEnd - at);
            if (lineEnd == end)
                break;
            if (!overlong && !take(QByteArrayView(line)))
                return true;
            line.clear();
            overlong = false;
            at = lineEnd + 1;
            if (*lineEnd == '\r') {
                if (at == end)
                    afterCarriageReturn = true;
                else if (*at == '\n')
                    ++at;
            }
        }
    }
    if (!line.isEmpty() && !overlong)
        take(QByteArrayView(line));
    return true;
}

} // namespace

QString CommandFilePath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("comms.txt"));
}

QString CommandFileToRead(const QString &programFolder, const QString &userFolder)
{
    if (!userFolder.isEmpty() && QFileInfo::exists(CommandFilePath(userFolder)))
        return CommandFilePath(userFolder);
    return CommandFilePath(programFolder);
}

CommandFileForEditing CommandFileToEdit(const QString &programFolder, const QString &userFolder)
{
    const QString shipped = CommandFilePath(programFolder);
    const QString own = CommandFileToRead(programFolder, userFolder);
    if (own != shipped || userFolder.isEmpty() || CanWriteInPlace(shipped))
        return {own, {}};

    if (!QDir().mkpath(userFolder))
        return {{}, QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(userFolder))};
    QByteArray contents;
    if (QFile::exists(shipped)) {
        QFile file(shipped);
        if (!file.open(QIODevice::ReadOnly))
            return {{}, file.errorString()};
        contents = file.readAll();
    }
    const QString copy = CommandFilePath(userFolder);
    if (const auto failure = SaveWholeFile(copy, contents))
        return {{}, *failure};
    return {copy, {}};
}

bool LoadCommandList(CommandList &list, const QString &path, const std::function<void()> &afterEachLine)
{
    list.Loaded = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;

    // A first pass counts the entries without keeping them: a file with more than the list
    // holds can never complete, and keeping its lines until the one too many came would cost
    // as much memory as the file is long.
    qsizetype entries = 0;
    const bool counted = ForEachLine(file, [&entries](QByteArrayView line) {
        const QByteArrayView text = TrimSpaces(line);
        if (!text.isEmpty() && !text.startsWith('#'))
            ++entries;
        return entries <= MostCommandEntries;
    });
    if (!counted || entries > MostCommandEntries || !file.seek(0))
        return false;

    bool full = false; // the file grew since it was counted
    const bool read = ForEachLine(file, [&](QByteArrayView line) {
        full = !TakeLine(list, line, afterEachLine);
        return !full;
    });
    if (!read || full) {
        list.Entries.clear();
        return false;
    }
    list.Loaded = true;
    return true;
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
