// Arbitrary bytes as comms.txt, then one completion of a typed word. The first input byte says
// how many of the last bytes are the command box text (the caret at its end), the rest is the file.
#include "commandlist.h"

#include "ansi.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("comms.txt"));
    const qsizetype typedLength = qMin<qsizetype>(data[0] % 32, static_cast<qsizetype>(size - 1));
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(rest.first(rest.size() - typedLength));
    }

    CommandList list;
    LoadCommandList(list, path);
    SortCommandList(list);
    for (qsizetype i = 1; i < list.Entries.size(); ++i) {
        if (list.Entries.at(i - 1) > list.Entries.at(i))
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
