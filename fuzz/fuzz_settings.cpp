// Arbitrary bytes as a settings file: the reads both programs make, then one write. The write
// must give back its value and leave every other key as it read before.
#include "settings.h"

#include <cstdint>
#include <cstdlib>

namespace {
const QByteArray Keys[][2] = {{"MAIN", "LastIP"},      {"MAIN", "LastPort"},     {"SCHEME", "FormFore"},
                              {"SCHEME", "TBoxBack"},  {"SCHEME", "DefConBack"}, {"MARBREL", "Path"},
                              {"MARBREL", "LastPoll"}, {"marbrel", "lasttitle"}};
constexpr int KeyCount = sizeof(Keys) / sizeof(Keys[0]);
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the key to write, the next ones up to a NUL are its value.
    const int written = data[0] % KeyCount;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    const qsizetype split = rest.indexOf('\0');
    const QByteArray value = split < 0 ? QByteArray() : rest.first(split).left(300);
    const QByteArray contents = split < 0 ? rest : rest.sliced(split + 1);

    QByteArray before[KeyCount];
    for (int i = 0; i < KeyCount; ++i)
        before[i] = FindProfileValue(contents, Keys[i][0], Keys[i][1]);

    const auto stored = StoreProfileValue(contents, Keys[written][0], Keys[written][1], value);
    if (!stored)
        return 0; // UTF-16 with a fault: left as it is
    const QByteArray &updated = *stored;
    QByteArray expected = value;
    expected.replace('\r', ' ').replace('\n', ' ');
    for (int i = 0; i < KeyCount; ++i) {
        const QByteArray after = FindProfileValue(updated, Keys[i][0], Keys[i][1]);
        const bool sameKey = Keys[i][0].compare(Keys[written][0], Qt::CaseInsensitive) == 0 &&
                             Keys[i][1].compare(Keys[written][1], Qt::CaseInsensitive) == 0;
        if (after != (sameKey ? expected : before[i]))
            abort();
    }
    return 0;
}
