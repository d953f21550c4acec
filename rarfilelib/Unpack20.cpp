// The RAR 2.0 decompressor: Huffman-coded LZ77 over a 1 MiB window, and
// multimedia blocks of predicted bytes on 1 to 4 channels.
//
// Damaged input yields wrong bytes, which the CRC check of the walk rejects;
// it never reads or writes outside the window, the input buffer or the output
// buffer. Decoding stops once it has consumed more bits than the member's
// packed data hold (then the rest of the member is missing and its CRC fails),
// so a lying unpacked size cannot keep the decoder busy on stale input.
#include <cstring>

#include "rarfilelib/ReaderState.h"

namespace rarfile {

using namespace unpack20;

namespace {

constexpr int kRefillMain = 8162;     // refill thresholds of the input buffer
constexpr int kRefillTables = 8167;
constexpr int kRefillLengths = 8187;
constexpr int kKeepOnRefill = 32;     // bytes moved to the front on a refill
constexpr int kOverrunMargin = 270;   // flush when the writer comes this close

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
    u.inputPos = u.inputPos >= kInputSize - kKeepOnRefill ? u.inputPos - (kInputSize - kKeepOnRefill)
                                                          : u.inputPos & 31;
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
        u.windowWritten = kWindowSize;  // the count below no longer holds: clear all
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

inline void copyString(unsigned char *window, uint32_t length, uint32_t distance) {
    u.lastDistance = distance;
    u.lastLength = length;
    u.recentDistances[u.recentIndex & 3] = distance;
    u.recentIndex++;
    u.bytesLeft -= length;
    uint32_t dst = u.windowPos, src = (dst - distance) & kWindowMask;
    if (dst + length <= kWindowSize && src + length <= kWindowSize) {
        unsigned char *d = window + dst;
        const unsigned char *s = window + src;
        if (distance >= length || src > dst) {
            std::memmove(d, s, length);  // no overlap, or reading ahead of the writer
        } else {
            for (uint32_t i = 0; i < length; i++) d[i] = s[i];
        }
        u.windowPos = (dst + length) & kWindowMask;
    } else {
        for (uint32_t i = 0; i < length; i++) {
            window[dst] = window[src];
            dst = (dst + 1) & kWindowMask;
            src = (src + 1) & kWindowMask;
        }
        u.windowPos = dst;
    }
}

inline uint32_t extraBits(unsigned bits) {
    if (!bits) return 0;
    uint32_t v = getBits() >> (16 - bits);
    addBits(bits);
    return v;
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

// One symbol of an ordinary block (not 269, which the caller handles).
inline void decodeLzSymbol(unsigned char *window, unsigned s) {
    if (s < 256) {
        window[u.windowPos] = uint8_t(s);
        u.windowPos = (u.windowPos + 1) & kWindowMask;
        u.bytesLeft--;
    } else if (s >= kSymbolMatchFirst) {
        unsigned slot = s - kSymbolMatchFirst;
        uint32_t length = lengthBase[slot] + 3 + extraBits(lengthBits[slot]);
        unsigned d = decodeNumber(u.distanceTable);
        uint32_t distance = distanceBase[d] + 1 + extraBits(distanceBits[d]);
        if (distance >= 0x2000) length++;
        if (distance >= 0x40000) length++;
        copyString(window, length, distance);
    } else if (s == kSymbolRepeatLast) {
        copyString(window, u.lastLength, u.lastDistance);
    } else if (s < kSymbolShortFirst) {
        uint32_t distance = u.recentDistances[(u.recentIndex - (s - 256)) & 3];
        unsigned r = decodeNumber(u.repeatLengthTable);
        uint32_t length = lengthBase[r] + 2 + extraBits(lengthBits[r]);
        if (distance >= 0x101) length++;
        if (distance >= 0x2000) length++;
        if (distance >= 0x40000) length++;
        copyString(window, length, distance);
    } else {
        unsigned i = s - kSymbolShortFirst;
        uint32_t distance = shortDistanceBase[i] + 1 + extraBits(shortDistanceBits[i]);
        copyString(window, 2, distance);
    }
}

}  // namespace

void unpackMember(unsigned char *window) {
    u.inputBit = 0;
    u.inputPos = 0;
    const bool continues = (state.fileHeader.flags & 0x0010) && u.primed;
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
            unsigned s = decodeNumber(u.audioTables[u.currentChannel]);
            if (s == kAudioSymbolNewTables) {
                readTables();
                continue;
            }
            window[u.windowPos] = uint8_t(u.predictor.decode(u.currentChannel, s));
            u.windowPos = (u.windowPos + 1) & kWindowMask;
            if (++u.currentChannel >= u.channelCount) u.currentChannel = 0;
            u.bytesLeft--;
            continue;
        }
        unsigned s = decodeNumber(u.literalTable);
        if (s == kSymbolNewTables) {
            readTables();
        } else {
            decodeLzSymbol(window, s);
        }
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

}  // namespace rarfile
