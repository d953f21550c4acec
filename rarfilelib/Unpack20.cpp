// The RAR 2.0 decompressor: Huffman-coded LZ77 over a 1 MiB window, and
// multimedia blocks of predicted bytes on 1 to 4 channels.
//
// Damaged input yields wrong bytes, which the CRC check of the walk rejects;
// it never reads or writes outside the window, the input buffer or the output
// buffer. Decoding stops once it has consumed more bits than the member's
// packed data hold (then the rest of the member is missing and its CRC fails),
// so a lying unpacked size cannot keep the decoder busy on stale input.
#include <algorithm>
#include <cstring>

#include "rarfilelib/ReaderState.h"

namespace rarfile {

using namespace unpack20;

namespace {

constexpr int kRefillMain = 8162; // refill thresholds of the input buffer
constexpr int kRefillTables = 8167;
constexpr int kRefillLengths = 8187;
constexpr int kKeepOnRefill = 32;   // bytes moved to the front on a refill
constexpr int kOverrunMargin = 270; // flush when the writer comes this close

UnpackState &u = state.unpack;

inline unsigned getBits() {
    const unsigned char *b = u.input + u.inputPos;
    uint32_t v = uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
    return (v >> (8 - u.inputBit)) & 0xFFFF;
}

inline void addBits(unsigned n) {
    u.inputBit += n;
    u.inputPos += u.inputBit >> 3;
    u.inputBit &= 7;
}

// Whether more bits were consumed than the packed data delivered.
inline bool inputExhausted() {
    return u.inputPos > u.inputValidEnd || (u.inputPos == u.inputValidEnd && u.inputBit > 0);
}

void refillInput() {
    std::memmove(u.input, u.input + kInputSize - kKeepOnRefill, kKeepOnRefill);
    u.inputPos = u.inputPos >= kInputSize - kKeepOnRefill ? u.inputPos - (kInputSize - kKeepOnRefill) : u.inputPos & 31;
    long n = readPackedData(u.input + kKeepOnRefill, kInputSize - kKeepOnRefill);
    int keptValid = u.inputValidEnd - (kInputSize - kKeepOnRefill);
    if (keptValid < 0) keptValid = 0;
    if (n > 0) {
        u.inputEnd = int(n) + kKeepOnRefill;
        u.inputValidEnd = int(n) + kKeepOnRefill;
    } else {
        u.inputEnd = u.inputPos;
        u.inputValidEnd = keptValid;
    }
    // No stale bytes past the data: what a damaged stream peeks at is zero.
    std::memset(u.input + u.inputValidEnd, 0, kInputSize + kInputSlack - u.inputValidEnd);
}

void makeDecodeTable(const uint8_t *lengths, DecodeTable &t, int count) {
    uint32_t lenCount[16] = {};
    uint32_t tmpPos[16];
    for (int i = 0; i < count; i++) lenCount[lengths[i] & 15]++;
    lenCount[0] = 0;
    t.decodeLen[0] = 0;
    t.decodePos[0] = 0;
    tmpPos[0] = 0;
    uint64_t n = 0;
    for (int i = 1; i < 16; i++) {
        n = 2 * (n + lenCount[i]);
        uint64_t limit = n << (15 - i);
        t.decodeLen[i] = limit > 0xFFFF ? 0xFFFF : uint32_t(limit);
        t.decodePos[i] = tmpPos[i] = t.decodePos[i - 1] + lenCount[i - 1];
    }
    std::memset(t.decodeNum, 0, sizeof t.decodeNum);
    for (int i = 0; i < count; i++) {
        int l = lengths[i] & 15;
        if (l) t.decodeNum[tmpPos[l]++] = uint16_t(i);
    }
    t.count = uint32_t(count);
    // Quick look-up for every code of up to kQuickBits bits. The limits never
    // decrease and are multiples of 2^(16 - length), so the length and the
    // symbol of such a code follow from its first kQuickBits bits alone.
    int len = 1;
    for (uint32_t v = 0; v < (1u << kQuickBits); v++) {
        uint32_t b = v << (16 - kQuickBits);
        while (len <= kQuickBits && b >= t.decodeLen[len]) len++;
        if (len > kQuickBits) {
            std::memset(t.quickLen + v, 0, (1u << kQuickBits) - v);
            break;
        }
        uint32_t p = t.decodePos[len] + ((b - t.decodeLen[len - 1]) >> (16 - len));
        t.quickLen[v] = uint8_t(len);
        t.quickNum[v] = p < t.count ? t.decodeNum[p] : t.decodeNum[0];
    }
}

inline unsigned decodeNumber(const DecodeTable &t) {
    unsigned b = getBits() & 0xFFFE;
    unsigned q = b >> (16 - kQuickBits);
    if (t.quickLen[q]) {
        addBits(t.quickLen[q]);
        return t.quickNum[q];
    }
    unsigned n = kQuickBits + 1;
    while (n < 15 && b >= t.decodeLen[n]) n++;
    addBits(n);
    uint32_t p = t.decodePos[n] + ((b - t.decodeLen[n - 1]) >> (16 - n));
    if (p >= t.count) p = 0;
    return t.decodeNum[p];
}

void readTables() {
    if (u.inputPos > kRefillTables) refillInput();
    unsigned b = getBits();
    u.audioMode = (b & 0x8000) != 0;
    if (!(b & 0x4000)) std::memset(u.previousLengths, 0, sizeof u.previousLengths);
    addBits(2);
    int tableSize;
    if (u.audioMode) {
        u.channelCount = int((b >> 12) & 3) + 1;
        if (u.currentChannel >= u.channelCount) u.currentChannel = 0;
        addBits(2);
        tableSize = kAudioCount * u.channelCount;
    } else {
        tableSize = kLzTableSize;
    }
    uint8_t bitLength[kBitLengthCount];
    for (int i = 0; i < kBitLengthCount; i++) {
        bitLength[i] = uint8_t(getBits() >> 12);
        addBits(4);
    }
    makeDecodeTable(bitLength, u.bitLengthTable, kBitLengthCount);
    // Entries past this table's size keep the previous lengths.
    uint8_t table[kMaxTableSize];
    std::memcpy(table, u.previousLengths, sizeof table);
    for (int i = 0; i < tableSize;) {
        if (u.inputPos > kRefillLengths) refillInput();
        unsigned s = decodeNumber(u.bitLengthTable);
        if (s < 16) {
            table[i] = uint8_t((s + u.previousLengths[i]) & 0xF);
            i++;
        } else if (s == 16) {
            int k = int(getBits() >> 14) + 3;
            addBits(2);
            for (; k > 0 && i < tableSize; k--, i++) table[i] = i > 0 ? table[i - 1] : 0;
        } else {
            int k;
            if (s == 17) {
                k = int(getBits() >> 13) + 3;
                addBits(3);
            } else {
                k = int(getBits() >> 9) + 11;
                addBits(7);
            }
            for (; k > 0 && i < tableSize; k--, i++) table[i] = 0;
        }
    }
    if (u.audioMode) {
        for (int c = 0; c < u.channelCount; c++)
            makeDecodeTable(table + c * kAudioCount, u.audioTables[c], kAudioCount);
    } else {
        makeDecodeTable(table, u.literalTable, kLiteralCount);
        makeDecodeTable(table + kLiteralCount, u.distanceTable, kDistanceCount);
        makeDecodeTable(table + kLiteralCount + kDistanceCount, u.repeatLengthTable, kRepeatLengthCount);
    }
    std::memcpy(u.previousLengths, table, sizeof table);
}

// Hands window[flushedPos .. windowPos) on to the output buffer (wanted
// member only), refusing to pass the member's unpacked size.
void flushWindow(unsigned char *window) {
    uint32_t wp = u.windowPos & kWindowMask, fp = u.flushedPos & kWindowMask;
    if (!state.found) {
        u.flushedPos = wp;
        return;
    }
    uint32_t count = wp >= fp ? wp - fp : kWindowSize - fp + wp;
    if (uint64_t(state.outputCount) + count > state.bytesToProduce) {
        DEBUG_LOG("Fatal! Buffer overrun during decompression!");
        u.bytesLeft = -1;
        u.windowWritten = kWindowSize; // the count below no longer holds: clear all
        return;
    }
    unsigned char *out = state.outputBuffer + state.outputCount;
    if (wp >= fp) {
        std::memcpy(out, window + fp, count);
    } else {
        std::memcpy(out, window + fp, kWindowSize - fp);
        std::memcpy(out + (kWindowSize - fp), window, wp);
    }
    state.outputCount += count;
    u.flushedPos = wp;
}

void resetDecoder(unsigned char *window) {
    u.currentChannel = 0;
    u.predictor.reset();
    std::memset(u.recentDistances, 0, sizeof u.recentDistances);
    u.recentIndex = 0;
    std::memset(u.previousLengths, 0, sizeof u.previousLengths);
    u.lastDistance = 0;
    u.lastLength = 0;
    u.windowPos = 0;
    u.flushedPos = 0;
    u.audioMode = false;
    u.channelCount = 1;
    // Writes run from position 0 upwards, so only the bytes written since the
    // window was last clear need clearing again.
    std::memset(window, 0, u.windowWritten < kWindowSize ? size_t(u.windowWritten) : kWindowSize);
    u.windowWritten = 0;
}

// The hot state of an ordinary block, held in locals while symbols are
// decoded (the window writes would otherwise force every field of the state
// record to be reloaded after each byte).
struct LzCursor {
    const unsigned char *in;
    int pos;
    unsigned bit;
    uint32_t wp;
    int64_t left;

    void load() {
        in = u.input;
        pos = u.inputPos;
        bit = unsigned(u.inputBit);
        wp = u.windowPos;
        left = u.bytesLeft;
    }
    void save() const {
        u.inputPos = pos;
        u.inputBit = int(bit);
        u.windowPos = wp;
        u.bytesLeft = left;
    }
    // The next 16 bits, as getBits(); the input buffer has slack for the
    // fourth byte.
    uint32_t peek() const {
        uint32_t v;
        std::memcpy(&v, in + pos, 4);
        v = __builtin_bswap32(v);
        return ((v << bit) >> 16) & 0xFFFF;
    }
    void skip(unsigned n) {
        bit += n;
        pos += int(bit >> 3);
        bit &= 7;
    }
    uint32_t extra(unsigned n) {
        if (!n) return 0;
        uint32_t v = peek() >> (16 - n);
        skip(n);
        return v;
    }
    unsigned decode(const DecodeTable &t) {
        unsigned b = peek() & 0xFFFE;
        unsigned q = b >> (16 - kQuickBits);
        if (t.quickLen[q]) {
            skip(t.quickLen[q]);
            return t.quickNum[q];
        }
        unsigned n = kQuickBits + 1;
        while (n < 15 && b >= t.decodeLen[n]) n++;
        skip(n);
        uint32_t p = t.decodePos[n] + ((b - t.decodeLen[n - 1]) >> (16 - n));
        if (p >= t.count) p = 0;
        return t.decodeNum[p];
    }
    // copyString with the window position in the cursor.
    void copy(unsigned char *window, uint32_t length, uint32_t distance) {
        u.lastDistance = distance;
        u.lastLength = length;
        u.recentDistances[u.recentIndex & 3] = distance;
        u.recentIndex++;
        left -= length;
        uint32_t src = (wp - distance) & kWindowMask;
        if (src < wp && wp + length <= kWindowSize) {
            unsigned char *d = window + wp;
            const unsigned char *s = window + src;
            uint32_t i = 0;
            if (distance >= 8) {
                // Eight bytes at a time: each block reads bytes at least
                // eight behind it, already final.
                for (; i + 8 <= length; i += 8) std::memcpy(d + i, s + i, 8);
            }
            for (; i < length; i++) d[i] = s[i];
            wp = (wp + length) & kWindowMask;
        } else {
            for (uint32_t i = 0; i < length; i++) {
                window[wp] = window[src];
                wp = (wp + 1) & kWindowMask;
                src = (src + 1) & kWindowMask;
            }
        }
    }
};

// Decodes ordinary-block symbols from the cursor: at least one, then more
// while no refill, flush or end of member is due. Returns after a table
// header that switches to a multimedia block.
void decodeLzSymbols(unsigned char *window) {
    LzCursor c;
    c.load();
    const uint32_t flushed = u.flushedPos;
    int validEnd = u.inputValidEnd;
    for (;;) {
        unsigned s = c.decode(u.literalTable);
        if (s < 256) {
            window[c.wp] = uint8_t(s);
            c.wp = (c.wp + 1) & kWindowMask;
            c.left--;
        } else if (s >= kSymbolMatchFirst) {
            unsigned slot = s - kSymbolMatchFirst;
            uint32_t length = lengthBase[slot] + 3 + c.extra(lengthBits[slot]);
            unsigned d = c.decode(u.distanceTable);
            uint32_t distance = distanceBase[d] + 1 + c.extra(distanceBits[d]);
            if (distance >= 0x2000) length++;
            if (distance >= 0x40000) length++;
            c.copy(window, length, distance);
        } else if (s == kSymbolNewTables) {
            c.save();
            readTables();
            if (u.audioMode) return;
            c.load();
            validEnd = u.inputValidEnd; // the table header may have refilled the input
        } else if (s == kSymbolRepeatLast) {
            c.copy(window, u.lastLength, u.lastDistance);
        } else if (s < kSymbolShortFirst) {
            uint32_t distance = u.recentDistances[(u.recentIndex - (s - 256)) & 3];
            unsigned r = c.decode(u.repeatLengthTable);
            uint32_t length = lengthBase[r] + 2 + c.extra(lengthBits[r]);
            if (distance >= 0x101) length++;
            if (distance >= 0x2000) length++;
            if (distance >= 0x40000) length++;
            c.copy(window, length, distance);
        } else {
            unsigned i = s - kSymbolShortFirst;
            uint32_t distance = shortDistanceBase[i] + 1 + c.extra(shortDistanceBits[i]);
            c.copy(window, 2, distance);
        }
        // The checks at the top of the main loop; any that asks for work
        // hands back to it.
        if (c.left < 0 || c.pos > kRefillMain || c.pos > validEnd || (c.pos == validEnd && c.bit > 0) ||
            (((flushed - c.wp) & kWindowMask) < kOverrunMargin && flushed != c.wp))
            break;
    }
    c.save();
}

// How many symbols can surely be decoded before one of the main loop's
// checks (refill, end of the data, flush, end of member) could fire: a
// symbol of a multimedia block takes at most 15 bits (2 bytes) and writes
// one byte.
int64_t audioBudget(const LzCursor &c, uint32_t flushed, int validEnd) {
    int64_t n = c.left + 1;
    n = std::min<int64_t>(n, (kRefillMain - c.pos) / 2);
    n = std::min<int64_t>(n, (validEnd - c.pos) / 2 - 1);
    if (flushed != c.wp) n = std::min<int64_t>(n, int64_t((flushed - c.wp) & kWindowMask) - kOverrunMargin);
    return n;
}

// Decodes multimedia-block symbols from the cursor, like decodeLzSymbols.
// Returns after a table header that switches to an ordinary block.
void decodeAudioSymbols(unsigned char *window) {
    LzCursor c;
    c.load();
    const uint32_t flushed = u.flushedPos;
    const int validEnd = u.inputValidEnd;
    int ch = u.currentChannel;
    const int channels = u.channelCount;
    AudioPredictor &predictor = u.predictor;
    for (;;) {
        // A run of plain bytes without the per-symbol checks.
        for (int64_t n = audioBudget(c, flushed, validEnd); n > 0; n--) {
            unsigned s = c.decode(u.audioTables[ch]);
            if (s == kAudioSymbolNewTables) {
                u.currentChannel = ch;
                c.save();
                readTables();
                return; // the block kind or channel count may have changed
            }
            window[c.wp] = uint8_t(predictor.decode(ch, s));
            c.wp = (c.wp + 1) & kWindowMask;
            if (++ch >= channels) ch = 0;
            c.left--;
        }
        if (c.left < 0) break; // the run above produced the member's last byte
        unsigned s = c.decode(u.audioTables[ch]);
        if (s == kAudioSymbolNewTables) {
            u.currentChannel = ch;
            c.save();
            readTables();
            return;
        }
        window[c.wp] = uint8_t(predictor.decode(ch, s));
        c.wp = (c.wp + 1) & kWindowMask;
        if (++ch >= channels) ch = 0;
        c.left--;
        if (c.left < 0 || c.pos > kRefillMain || c.pos > validEnd || (c.pos == validEnd && c.bit > 0) ||
            (((flushed - c.wp) & kWindowMask) < kOverrunMargin && flushed != c.wp))
            break;
    }
    u.currentChannel = ch;
    c.save();
}

} // namespace

void unpackMember(unsigned char *window) {
    u.inputBit = 0;
    u.inputPos = 0;
    const bool continues = (state.fileHeader.flags & rarformat::kFileSolid) && u.primed;
    if (!continues) {
        resetDecoder(window);
        u.primed = true;
    }
    long n = readPackedData(u.input, kInputSize);
    if (n < 0) n = 0;
    u.inputEnd = int(n);
    u.inputValidEnd = int(n);
    std::memset(u.input + n, 0, kInputSize + kInputSlack - n);
    if (!continues) readTables();
    u.bytesLeft = int64_t(state.bytesToProduce) - 1;
    // The main loop is kept in one piece: it is the hot path of every picture.
    while (u.bytesLeft >= 0) {
        u.windowPos &= kWindowMask;
        if (u.inputPos > kRefillMain) refillInput();
        if (inputExhausted()) break;
        if (((u.flushedPos - u.windowPos) & kWindowMask) < kOverrunMargin && u.flushedPos != u.windowPos)
            flushWindow(window);
        if (u.audioMode) {
            decodeAudioSymbols(window);
            continue;
        }
        decodeLzSymbols(window);
    }
    // bytesLeft went down by exactly the bytes written into the window.
    u.windowWritten += uint64_t(int64_t(state.bytesToProduce) - 1 - u.bytesLeft);
    // The codes of the next member of a solid archive follow this member's data.
    if (u.inputEnd >= u.inputPos + 5) {
        if (u.audioMode) {
            if (decodeNumber(u.audioTables[u.currentChannel]) == kAudioSymbolNewTables) readTables();
        } else {
            if (decodeNumber(u.literalTable) == kSymbolNewTables) readTables();
        }
    }
    flushWindow(window);
}

} // namespace rarfile
