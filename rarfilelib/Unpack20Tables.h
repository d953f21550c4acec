// Constant tables of the RAR 2.0 compressed format, shared by the decoder and
// the encoder.
//
// Symbols of the main (literal) code:
//   0..255    literal byte
//   256       repeat the latest match (same length, same distance)
//   257..260  match at recent distance 1..4 (257 = most recent), length from
//             the repeat-length code
//   261..268  length-2 match at a short distance (shortDistanceBase/Bits)
//   269       a new table header follows
//   270..297  match: length slot (symbol - 270), then a distance symbol
//
// Length adjustments: a 270..297 match gets +1 length when distance >= 0x2000
// and +1 more when distance >= 0x40000; a 257..260 match gets +1 for each of
// distance >= 0x101, >= 0x2000, >= 0x40000. Match lengths are lengthBase + 3
// (slot matches) or lengthBase + 2 (repeat matches) plus the extra bits.
//
// A table header holds 2 flag bits (0x8000 multimedia, 0x4000 keep previous
// lengths: new lengths are coded as differences modulo 16), in multimedia mode
// 2 bits of channel count - 1, then 19 4-bit lengths of the bit-length code,
// then the code lengths coded with it: 0..15 (added to the previous length
// modulo 16), 16 (repeat the previous length 3..6 times, 2 extra bits),
// 17 (3..10 zeros, 3 extra bits), 18 (11..138 zeros, 7 extra bits).
// This reader treats a 16 as the very first length as a repeat of length 0,
// and keeps the previous lengths in the entries past the current table size.
#pragma once

#include <cstdint>

namespace unpack20 {

constexpr unsigned kWindowSize = 0x100000; // 1 MiB sliding window
constexpr unsigned kWindowMask = kWindowSize - 1;

constexpr int kLiteralCount = 298;     // main code
constexpr int kDistanceCount = 48;     // distance code
constexpr int kRepeatLengthCount = 28; // repeat-length code
constexpr int kBitLengthCount = 19;    // code of the code lengths
constexpr int kAudioCount = 257;       // one multimedia code per channel (256 = new tables)
constexpr int kLzTableSize = kLiteralCount + kDistanceCount + kRepeatLengthCount; // 374
constexpr int kMaxTableSize = kAudioCount * 4;                                    // 1028

constexpr int kSymbolRepeatLast = 256;
constexpr int kSymbolRecentFirst = 257;
constexpr int kSymbolShortFirst = 261;
constexpr int kSymbolNewTables = 269;
constexpr int kSymbolMatchFirst = 270;
constexpr int kAudioSymbolNewTables = 256;

constexpr uint8_t lengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                    24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t lengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

constexpr uint32_t distanceBase[48] = {0,      1,      2,      3,      4,      6,      8,      12,     16,     24,
                                       32,     48,     64,     96,     128,    192,    256,    384,    512,    768,
                                       1024,   1536,   2048,   3072,   4096,   6144,   8192,   12288,  16384,  24576,
                                       32768,  49152,  65536,  98304,  131072, 196608, 262144, 327680, 393216, 458752,
                                       524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
constexpr uint8_t distanceBits[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                      7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                      15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};

constexpr uint8_t shortDistanceBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t shortDistanceBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

} // namespace unpack20
