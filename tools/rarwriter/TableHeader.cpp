// Run-length coding of code lengths. Runs are taken greedily: zero runs of 3
// or more become 17/18, runs of 3 or more equal non-zero lengths after the
// first become 16, everything else a difference symbol. The bit-length code
// is then built from the symbol counts of that sequence.
#include "tools/rarwriter/TableHeader.h"

#include <cstring>
#include <vector>

#include "tools/rarwriter/HuffmanBuilder.h"

namespace rarwriter {
namespace {

// Lengths per multimedia channel code; codeEnd cuts positions into blocks of this size so no run
// spans two channels.
constexpr int kAudioCodeSize = 257;

// One symbol of the bit-length code (0..18), followed in the output by extraBits bits holding the
// value `extra`.
struct LengthSymbol {
    uint8_t symbol;
    uint8_t extraBits;
    uint8_t extra;
};

// End of the code that position i belongs to: runs never cross from one code
// into the next (some readers fill each code's lengths separately).
int codeEnd(int i, int size, bool audio) {
    // E.g. i = 300: (300 / 257 + 1) * 257 = 514, the end of the second channel's code.
    if (audio) return (i / kAudioCodeSize + 1) * kAudioCodeSize;
    // Non-multimedia positions fall into three ranges: 0..297, 298..345 and 346..size-1.
    if (i < 298) return 298;
    if (i < 346) return 346;
    return size;
}

void runLengthCode(const uint8_t *lengths, const uint8_t *base, int size, bool audio, std::vector<LengthSymbol> &out,
                   uint32_t freqs[19]) {
    // Cleared here because callers pass uninitialised arrays.
    std::memset(freqs, 0, 19 * sizeof(uint32_t));
    out.clear();
    int i = 0;
    int end = 0, codeStart = 0;
    while (i < size) {
        // On entering a new code, codeStart moves too, so symbol 16 never repeats the last length
        // of the previous code.
        if (i >= end) {
            codeStart = i;
            end = codeEnd(i, size, audio);
        }
        int run = 1;
        if (lengths[i] == 0) {
            while (i + run < end && lengths[i + run] == 0 && run < 138) run++;
            // E.g. 20 zeros give symbol 18 with extra 9 (20 - 11).
            if (run >= 11) {
                out.push_back({18, 7, uint8_t(run - 11)});
                freqs[18]++;
                i += run;
                continue;
            }
            // 3 to 10 zeros give symbol 17, extra 0..7 in 3 bits; 1 or 2 zeros fall through to
            // single symbols.
            if (run >= 3) {
                out.push_back({17, 3, uint8_t(run - 3)});
                freqs[17]++;
                i += run;
                continue;
            }
        } else if (i > codeStart && lengths[i] == lengths[i - 1]) {
            while (i + run < end && lengths[i + run] == lengths[i] && run < 6) run++;
            // The run counts from i and is capped at 6 = 3 + 3 (2 extra bits). E.g. lengths
            // 5,5,5,5 from a code's start give symbol 5, then 16 with extra 0 for the next three.
            if (run >= 3) {
                out.push_back({16, 2, uint8_t(run - 3)});
                freqs[16]++;
                i += run;
                continue;
            }
        }
        // Difference modulo 16 from the base: length 3 over base 5 gives (3 - 5) & 15 = 14.
        // Lengths no run covered land here one at a time.
        uint8_t s = uint8_t((lengths[i] - base[i]) & 15);
        out.push_back({s, 0, 0});
        freqs[s]++;
        i++;
    }
}

// Builds the bit-length code with lengths of at most 15, to fit its 4-bit fields, and counts 19 ×
// 4 bits for that table plus each symbol's code and extra bits; the flag bits are not included.
uint64_t sequenceBits(const std::vector<LengthSymbol> &seq, const uint32_t freqs[19], uint8_t bitLengths[19]) {
    buildCodeLengths(freqs, 19, 15, bitLengths);
    uint64_t bits = 19 * 4;
    for (const LengthSymbol &s : seq) bits += bitLengths[s.symbol] + s.extraBits;
    return bits;
}

// As a base, all zeros make each difference symbol equal to the length itself, i.e. plain coding;
// 1028 entries match PreviousLengths.
const uint8_t kZeros[1028] = {0};

} // namespace

uint64_t tableHeaderBits(const uint8_t *lengths, int size, bool audio) {
    std::vector<LengthSymbol> seq;
    uint32_t freqs[19];
    uint8_t bitLengths[19];
    runLengthCode(lengths, kZeros, size, audio, seq, freqs);
    // Adds the 2 flag bits and, for a multimedia block, the 2-bit channel count.
    return 2 + (audio ? 2 : 0) + sequenceBits(seq, freqs, bitLengths);
}

uint64_t writeTableHeader(BitWriter &out, const uint8_t *lengths, int size, bool audio, int channels,
                          PreviousLengths &previous) {
    std::vector<LengthSymbol> plain, delta;
    uint32_t plainFreqs[19], deltaFreqs[19];
    uint8_t plainBits[19], deltaBits[19];
    runLengthCode(lengths, kZeros, size, audio, plain, plainFreqs);
    uint64_t plainCost = sequenceBits(plain, plainFreqs, plainBits);
    bool useDelta = false;
    // Difference coding is tried only when every position falls inside what the decoder holds.
    if (size <= previous.valid) {
        runLengthCode(lengths, previous.lengths, size, audio, delta, deltaFreqs);
        // Strictly shorter: on a tie the plain sequence is written.
        useDelta = sequenceBits(delta, deltaFreqs, deltaBits) < plainCost;
    }
    const std::vector<LengthSymbol> &seq = useDelta ? delta : plain;
    const uint8_t *bitLengths = useDelta ? deltaBits : plainBits;

    // The return value counts from here, so bits already in `out` are excluded.
    uint64_t start = out.bitCount();
    out.put(audio ? 1 : 0, 1);
    out.put(useDelta ? 1 : 0, 1);
    if (audio) out.put(uint32_t(channels - 1), 2);
    for (int i = 0; i < 19; i++) out.put(bitLengths[i], 4);
    uint16_t codes[19];
    // The canonical codes are derived from the 19 lengths just written, so the reader can derive
    // the same codes.
    assignCanonicalCodes(bitLengths, 19, codes);
    for (const LengthSymbol &s : seq) {
        out.put(codes[s.symbol], bitLengths[s.symbol]);
        out.put(s.extra, s.extraBits);
    }
    // The absolute lengths are stored whichever mode was used, and valid shrinks to size, so a
    // larger next table must be coded plain.
    std::memcpy(previous.lengths, lengths, size_t(size));
    previous.valid = size;
    return out.bitCount() - start;
}

} // namespace rarwriter
