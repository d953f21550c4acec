// CRC-32 of the archive format: the reflected CRC of polynomial 0xEDB88320
// (the one of zlib and ISO-HDLC). Shared by the reader and the writer.
//
// A running value starts at 0xFFFFFFFF, is advanced with crc32Update and is
// complemented at the end; crc32() does all three. crc32("abc") == 0x352441C2.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills table[i] for i = 0..255: i shifted right one bit eight times, with
// 0xEDB88320 XORed after each shift that dropped a 1 bit.
void buildCrcTable(uint32_t table[256]);

// The process-wide table (built once; entry i as buildCrcTable makes it). The
// block cipher also uses its entries as a mixing table.
const uint32_t *crcTable();

// Advances the running value c over n bytes: c = (c >> 8) ^ table[(b ^ c) & 0xFF]
// for each byte b. No initial value or final complement is applied here.
uint32_t crc32Update(uint32_t c, const void *data, size_t n);

// Whole-buffer CRC-32: crc32Update(0xFFFFFFFF, data, n) ^ 0xFFFFFFFF.
inline uint32_t crc32(const void *data, size_t n) { return crc32Update(0xFFFFFFFFu, data, n) ^ 0xFFFFFFFFu; }
