// Arbitrary bytes as comms.txt, then one completion of a typed word. The first input byte says
// how many of the last bytes are the command box text (the caret at its end, bits 0-4), the rest
// is the file. Unless bits 5-7 are 0, the file is read a second time behind a comment line too
// long to be an entry, which ends 8 times as many bytes before the first 64 KiB read chunk does:
// the chunk boundary then falls inside the file's first bytes, and the list is the same.
#include "commandlist.h"

#include "ansi.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

// The console reads comms.txt in chunks of this size (commandlist.cpp).
constexpr qsizetype ReadChunk = 64 * 1024;

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("comms.txt"));
    const qsizetype typedLength = qMin<qsizetype>(data[0] % 32, static_cast<qsizetype>(size - 1));
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    const QByteArray contents = rest.first(rest.size() - typedLength);
    WriteFile(path, contents);

    CommandList list;
    LoadCommandList(list, path);
    SortCommandList(list);
    for (qsizetype i = 0; i < list.Entries.size(); ++i) {
        const QString &entry = list.Entries.at(i);
        if ((i > 0 && list.Entries.at(i - 1) > entry) || entry.size() > LongestCommandLine ||
            entry.contains(QLatin1Char('\r')) || entry.contains(QLatin1Char('\n')))
            abort();
    }
    if (list.Entries.size() > MostCommandEntries || (!list.Loaded && !list.Entries.isEmpty()))
        abort();

    if (const int boundary = 8 * (data[0] >> 5)) {
        // Behind a byte-order mark, which only counts at the start.
        const QByteArray mark("\xEF\xBB\xBF");
        const qsizetype markSize = contents.startsWith(mark) ? mark.size() : 0;
        QByteArray shifted = contents;
        shifted.insert(markSize, '#' + QByteArray(ReadChunk - markSize - boundary - 2, 'x') + '\n');
        const QString shiftedPath = dir.filePath(QStringLiteral("shifted.txt"));
        WriteFile(shiftedPath, shifted);
        CommandList again;
        LoadCommandList(again, shiftedPath);
        SortCommandList(again);
        if (again.Loaded != list.Loaded || again.Entries != list.Entries)
            abort();
    }

    const QString typed = FromAnsi(rest.last(typedLength));
    const CommandBoxState before{typed, static_cast<int>(typed.size()), 0};
    const auto after = CompleteText(list, before);
    if (!after)
        return 0;
    // The typed text stays as it is; the completion is the selection right behind it.
    if (!after->Text.startsWith(typed) || after->SelectionStart != typed.size() ||
        after->SelectionStart + after->SelectionLength != after->Text.size() || after->Text.size() > LongestCommandLine)
        abort();
    if (!FindCommandMatch(list, CurrentWord(typed, static_cast<int>(typed.size())))
             .endsWith(after->Text.sliced(after->SelectionStart)))
        abort();
    return 0;
}
