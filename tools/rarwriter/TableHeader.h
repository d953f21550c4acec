// The table header that opens every block of RAR 2.0 compressed data: two
// flag bits (multimedia, keep previous lengths), the channel count of a
// multimedia block, the 19 lengths of the bit-length code, then the code
// lengths of the block coded with it (0..15 as differences modulo 16 from the
// previous lengths, 16 repeat the previous length, 17 and 18 runs of zeros).
#pragma once

#include <cstdint>

#include "tools/rarwriter/BitWriter.h"

namespace rarwriter {

// What the decoder knows of the lengths of the last table it read.
struct PreviousLengths {
    uint8_t lengths[1028] = {0};
    // Entries 0..valid-1 are known to the decoder. Entries past the size of
    // the last table read are not reliable in every reader, so a table is
    // coded as differences only when it fits inside `valid`.
    int valid = 1028;

    void reset() {
        for (uint8_t &l : lengths) l = 0;
        valid = 1028;
    }
};

// Bits of a header for `lengths` coded from zero (no difference coding).
// Used to compare block layouts before writing.
uint64_t tableHeaderBits(const uint8_t *lengths, int size, bool audio);

// Writes the header for lengths[0..size-1] (size 374 for an ordinary block,
// 257 x channels for a multimedia block), as differences from `previous` when
// that is shorter and allowed, and updates `previous` as the decoder does.
// Returns the bits written.
uint64_t writeTableHeader(BitWriter &out, const uint8_t *lengths, int size, bool audio, int channels,
                          PreviousLengths &previous);

} // namespace rarwriter
