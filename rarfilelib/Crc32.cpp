/*
 * Builds the reflected CRC-32 byte table plus seven tables derived from it, once, in a
 * function-local static on first use. The running CRC is advanced eight bytes per step with those
 * tables, and any tail is done one byte at a time with table 0, which crcTable exposes.
 */
#include "rarfilelib/Crc32.h"

#include <cstring>

void buildCrcTable(uint32_t table[256]) {
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
}

namespace {

// Eight tables for processing eight bytes per step (slicing-by-8); table 0 is
// the plain byte table. Built on first use.
struct SlicedCrcTables {
    uint32_t t[8][256];
    // t[k][i] is t[k-1][i] advanced over one more zero byte, so t[k] gives the effect of byte i
    // followed by k zero bytes.
    SlicedCrcTables() {
        buildCrcTable(t[0]);
        for (int i = 0; i < 256; i++)
            for (int k = 1; k < 8; k++) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};

const SlicedCrcTables &slicedTables() {
    static const SlicedCrcTables tables;
    return tables;
}

} // namespace

const uint32_t *crcTable() { return slicedTables().t[0]; }

uint32_t crc32Update(uint32_t c, const void *data, size_t n) {
    const SlicedCrcTables &s = slicedTables();
    const unsigned char *p = static_cast<const unsigned char *>(data);
    while (n >= 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        lo = __builtin_bswap32(lo);
        hi = __builtin_bswap32(hi);
#endif
        // The running value is folded into the first four bytes. Bytes farther from the end of the
        // group use higher tables: the first byte uses t[7] and the last uses t[0].
        lo ^= c;
        c = s.t[7][lo & 0xFF] ^ s.t[6][(lo >> 8) & 0xFF] ^ s.t[5][(lo >> 16) & 0xFF] ^ s.t[4][lo >> 24] ^
            s.t[3][hi & 0xFF] ^ s.t[2][(hi >> 8) & 0xFF] ^ s.t[1][(hi >> 16) & 0xFF] ^ s.t[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    while (n--) c = (c >> 8) ^ s.t[0][(*p++ ^ c) & 0xFF];
    return c;
}
