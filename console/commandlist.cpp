#include "commandlist.h"

#include "ansi.h"
#include "bytetext.h"
#include "fileread.h"
#include "filesave.h"
#include "programfolder.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <numeric>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr qint64 ReadChunkBytes = 64 * 1024;
// How long the start-up reads lines between two event passes. An event pass costs several
// times a line, so one for every line tripled the time a full list takes to load.
constexpr qint64 EventSliceMs = 5;
// Lines read between two looks at the clock: a look costs a third of what reading a line does.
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

// False, and nothing added, once the list is full.
bool AppendEntry(CommandList &list, QString lowerCase)
{
    if (list.Entries.size() >= MostCommandEntries)
        return false;
    list.Entries.append(std::move(lowerCase));
    return true;
}

// The line's text in lower case: letters of ASCII directly, any other byte's character through
// the case tables.
QString LowerCaseText(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    bool onlyAscii = true;
    for (const char byte : bytes) {
        const auto unit = static_cast<unsigned char>(byte);
        onlyAscii = onlyAscii && unit < 0x80;
        *out++ = QChar(unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit);
    }
    if (onlyAscii)
        return text;
    return FromAnsi(QByteArray::fromRawData(bytes.data(), bytes.size())).toLower();
}

bool IsEntryLine(QByteArrayView text)
{
    return !text.isEmpty() && text.front() != '#';
}

// Handles one line of the command file; false when the list is full.
bool TakeLine(CommandList &list, QByteArrayView bytes, const std::function<void()> &afterEachLine)
{
    const QByteArrayView text = TrimSpaces(bytes);
    if (text.isEmpty())
        return true;
    if (IsEntryLine(text) && !AppendEntry(list, LowerCaseText(text)))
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
    QByteArray line;       // the start of a line that runs on into the next piece
    bool overlong = false; // the line being read is too long for the box: skipped whole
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
        if (std::exchange(atStart, false) && bytes.startsWith(Utf8ByteOrderMark))
            bytes = bytes.sliced(Utf8ByteOrderMark.size());
        if (std::exchange(afterCarriageReturn, false) && bytes.startsWith('\n'))
            bytes = bytes.sliced(1); // the LF of a CR LF that the piece before ended in the middle of
        while (!bytes.isEmpty()) {
            const auto ending =
                std::find_if(bytes.begin(), bytes.end(), [](char byte) { return byte == '\r' || byte == '\n'; });
            const qsizetype length = ending - bytes.begin();
            if (!overlong && line.size() + length > LongestCommandLine) {
                overlong = true;
                line.clear();
            }
            if (ending == bytes.end()) {
                if (!overlong)
                    line.append(bytes);
                break;
            }
            QByteArrayView text = bytes.first(length);
            if (!line.isEmpty()) {
                line.append(text);
                text = line;
            }
            if (!overlong && !take(text))
                return true;
            line.clear();
            overlong = false;
            bytes = bytes.sliced(length + 1);
            if (*ending == '\r') {
                if (bytes.isEmpty())
                    afterCarriageReturn = true;
                else if (bytes.front() == '\n')
                    bytes = bytes.sliced(1);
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

namespace {

// Beside the programs only in a portable folder that can be saved in, as the settings.
bool KeptBesideThePrograms(const QString &programFolder)
{
    return IsPortableFolder(programFolder) && CanSaveAt(CommandFilePath(programFolder));
}

} // namespace

QString CommandFileToRead(const QString &programFolder, const QString &userFolder)
{
    if (KeptBesideThePrograms(programFolder))
        return CommandFilePath(programFolder);
    if (!userFolder.isEmpty() && QFileInfo::exists(CommandFilePath(userFolder)))
        return CommandFilePath(userFolder);
    return CommandFilePath(programFolder);
}

CommandFileForEditing CommandFileToEdit(const QString &programFolder, const QString &userFolder)
{
    const QString shipped = CommandFilePath(programFolder);
    const QString own = CommandFileToRead(programFolder, userFolder);
    if (own != shipped || userFolder.isEmpty() || KeptBesideThePrograms(programFolder))
        return {own, {}};
    // An empty copy would hide a list installed later: with none to copy, none is made.
    if (!QFileInfo::exists(shipped))
        return {{},
                QStringLiteral("there is no command file: %1 is not there, nor is %2")
                    .arg(QDir::toNativeSeparators(shipped), QDir::toNativeSeparators(CommandFilePath(userFolder)))};

    QFile file;
    if (const auto failure = OpenPlainFileForReading(file, shipped))
        return {{}, *failure};
    const QByteArray contents = file.readAll();
    if (const auto failure = MakeFolder(userFolder))
        return {{}, *failure};
    const QString copy = CommandFilePath(userFolder);
    if (const auto failure = SaveWholeFile(copy, contents))
        return {{}, *failure};
    return {copy, {}};
}

bool LoadCommandList(CommandList &list, const QString &path, const std::function<void()> &afterEachLine)
{
    list.Loaded = false;
    list.Unreadable.clear();
    if (!QFileInfo::exists(path))
        return false;
    QFile file;
    if (const auto failure = OpenPlainFileForReading(file, path)) {
        list.Unreadable =
            QStringLiteral("The command file %1 cannot be read: %2.").arg(QDir::toNativeSeparators(path), *failure);
        return false;
    }

    // A first pass counts the entries without keeping them: a file with more than the list
    // holds can never complete, and keeping its lines until the one too many came would cost
    // as much memory as the file is long.
    qsizetype entries = 0;
    const bool counted = ForEachLine(file, [&entries](QByteArrayView line) {
        entries += IsEntryLine(TrimSpaces(line));
        return entries <= MostCommandEntries;
    });
    if (!counted || entries > MostCommandEntries || !file.seek(0))
        return false;
    // Room for them all at once, rather than in steps that copy the list again and again.
    list.Entries.reserve(list.Entries.size() + entries);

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
    return AppendEntry(list, text.toLower());
}

void SortCommandList(CommandList &list)
{
    // A radix sort of the entries' indices by keys made of the first eight code units of each
    // entry (missing ones as zero), a byte at a time from the least significant. It never looks
    // into the entries' own memory, scattered over the heap, skips the bytes every key shares
    // (the high bytes of plain ASCII), and needs little memory of its own, whose first touch
    // costs more at start-up than the sorting does. Entries with equal keys are then ordered by
    // their whole texts, and the list is put into the order found in place. Equal entries are
    // equal texts, so the order of equal keys among themselves does not matter.
    struct Key {
        quint64 High; // code units 0 to 3, the first in the highest bits
        quint64 Low;  // code units 4 to 7
        bool operator==(const Key &) const = default;
    };
    static_assert(MostCommandEntries < 0xFFFF);
    QStringList &entries = list.Entries;
    const qsizetype count = entries.size();
    if (count > MostCommandEntries) {
        std::sort(entries.begin(), entries.end()); // a list made by hand past its limit
        return;
    }
    std::vector<Key> keys(count);
    std::vector<quint16> order(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QString &entry = entries.at(i);
        const auto unit = [&entry](qsizetype at) { return quint64(at < entry.size() ? entry.at(at).unicode() : 0); };
        keys[i] = {unit(0) << 48 | unit(1) << 32 | unit(2) << 16 | unit(3),
                   unit(4) << 48 | unit(5) << 32 | unit(6) << 16 | unit(7)};
        order[i] = static_cast<quint16>(i);
    }
    std::vector<quint16> scattered(count);
    for (int digit = 0; digit < 16; ++digit) {
        const auto byteOf = [digit, &keys](quint16 index) {
            const Key &key = keys[index];
            return static_cast<unsigned>((digit < 8 ? key.Low >> (8 * digit) : key.High >> (8 * (digit - 8))) & 0xFF);
        };
        std::array<qsizetype, 257> start{};
        for (const quint16 index : order)
            ++start[byteOf(index) + 1];
        if (std::find(start.cbegin() + 1, start.cend(), count) != start.cend())
            continue; // every key has the same byte here
        std::partial_sum(start.cbegin(), start.cend(), start.begin());
        for (const quint16 index : order)
            scattered[start[byteOf(index)]++] = index;
        order.swap(scattered);
    }
    const auto text = [&entries](quint16 index) {
        const QString &entry = entries.at(index);
        return std::u16string_view(reinterpret_cast<const char16_t *>(entry.constData()), entry.size());
    };
    for (auto run = order.begin(); run != order.end();) {
        const Key &key = keys[*run];
        const auto runEnd = std::find_if(run + 1, order.end(), [&](quint16 index) { return !(keys[index] == key); });
        if (runEnd - run > 1)
            std::sort(run, runEnd, [&text](quint16 a, quint16 b) { return text(a) < text(b); });
        run = runEnd;
    }
    // Place k takes the entry at order[k]: each cycle of places is walked once, a place marked
    // with an index no entry has once it holds its entry.
    constexpr quint16 Placed = 0xFFFF;
    QString *places = entries.data();
    for (qsizetype first = 0; first < count; ++first) {
        if (order[first] == Placed)
            continue;
        QString held = std::move(places[first]);
        for (qsizetype place = first;;) {
            const qsizetype from = std::exchange(order[place], Placed);
            if (from == first) {
                places[place] = std::move(held);
                break;
            }
            places[place] = std::move(places[from]);
            place = from;
        }
    }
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
