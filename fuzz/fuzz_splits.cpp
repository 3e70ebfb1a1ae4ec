// Arbitrary datagrams into the split-reply reassembly: each input is a run of fragments, each
// prefixed by one length byte. Memory stays bounded and nothing whole is longer than 15 fragments.
#include "splitreassembly.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static SplitReassembler reassembler; // kept across inputs, as the endpoint keeps it
    static qint64 now = 0;
    size_t at = 0;
    while (at < size) {
        const size_t length = data[at++] * 6; // up to 1530 bytes, past the largest fragment
        const size_t taken = length < size - at ? length : size - at;
        QByteArray fragment(reinterpret_cast<const char *>(data + at), static_cast<qsizetype>(taken));
        at += taken;
        if (fragment.size() >= 4) // most inputs should look like fragments to get anywhere
            fragment.replace(0, 4, QByteArray("\xFE\xFF\xFF\xFF", 4));
        now += 250;
        if (auto whole = reassembler.Add(fragment, now); whole && whole->size() > 15 * SplitReassembler::LargestPayload)
            abort();
        if (reassembler.PendingSets() > SplitReassembler::MostPendingSets)
            abort();
    }
    return 0;
}
