// Huffman code construction for the archive writer: code lengths from symbol
// counts, limited to a maximum length, and the canonical codes the RAR 2.0
// decoder derives from those lengths (shorter codes first, equal lengths in
// ascending symbol order, bits sent most significant first).
#pragma once

#include <cstdint>

namespace rarwriter {

// Fills lengths[0..count-1] (0 = symbol absent) from freqs so that the code is
// a complete prefix code with no length above maxLength (maxLength <= 15,
// 2^maxLength >= count). A single used symbol gets length 1 and is paired with
// a second symbol of length 1, so that every code a reader builds is complete.
// No used symbol: all lengths 0.
void buildCodeLengths(const uint32_t *freqs, int count, int maxLength, uint8_t *lengths);

// Canonical code of every symbol with a non-zero length (right-aligned in
// `codes`, `lengths[i]` bits long).
void assignCanonicalCodes(const uint8_t *lengths, int count, uint16_t *codes);

// Sum over symbols of freqs[i] * lengths[i]: the bits the symbols cost.
uint64_t codedBits(const uint32_t *freqs, const uint8_t *lengths, int count);

} // namespace rarwriter
