/*
 * Key set-up, encryption and decryption share one mutable state: the key words and the
 * substitution table. setCryptKeys starts both from fixed values, reorders the table with swaps
 * driven by the password and the CRC table, then encrypts the password to move the key. Each block
 * call whitens with the key words, runs 32 rounds forward or backward, writes the halves swapped,
 * and XORs CRC table entries of the ciphertext into the key. Every call therefore changes the key
 * for the next one, so blocks must be processed in the same order on both sides.
 */
#include "rarfilelib/Cipher20.h"

#include <cstring>

#include "rarfilelib/Crc32.h"

namespace {

const uint32_t kInitialKey[4] = {0xD3A3B879u, 0x3F6D12F7u, 0x7515A235u, 0xA4E7F123u};

const uint8_t kInitialSubstTable[256] = {
    0xD7, 0x13, 0x95, 0x23, 0x49, 0xC5, 0xC0, 0xCD, 0xF9, 0x1C, 0x10, 0x77, 0x30, 0xDD, 0x02, 0x2A, 0xE8, 0x01, 0xB1,
    0xE9, 0x0E, 0x58, 0xDB, 0x19, 0xDF, 0xC3, 0xF4, 0x5A, 0x57, 0xEF, 0x99, 0x89, 0xFF, 0xC7, 0x93, 0x46, 0x5C, 0x42,
    0xF6, 0x0D, 0xD8, 0x28, 0x3E, 0x1D, 0xD9, 0xE6, 0x56, 0x06, 0x47, 0x18, 0xAB, 0xC4, 0x65, 0x71, 0xDA, 0x7B, 0x5D,
    0x5B, 0xA3, 0xB2, 0xCA, 0x43, 0x2C, 0xEB, 0x6B, 0xFA, 0x4B, 0xEA, 0x31, 0xA7, 0x7D, 0xD3, 0x53, 0x72, 0x9D, 0x90,
    0x20, 0xC1, 0x8F, 0x24, 0x9E, 0x7C, 0xF7, 0xBB, 0x59, 0xD6, 0x8D, 0x2F, 0x79, 0xE4, 0x3D, 0x82, 0xD5, 0xC2, 0xAE,
    0xFB, 0x61, 0x6E, 0x36, 0xE5, 0x73, 0x39, 0x98, 0x5E, 0x69, 0xF3, 0xD4, 0x37, 0xD1, 0xF5, 0x3F, 0x0B, 0xA4, 0xC8,
    0x1F, 0x9C, 0x51, 0xB0, 0xE3, 0x15, 0x4C, 0x63, 0x8B, 0xBC, 0x7F, 0x11, 0xF8, 0x33, 0xCF, 0x78, 0xBD, 0xD2, 0x08,
    0xE2, 0x29, 0x48, 0xB7, 0xCB, 0x87, 0xA5, 0xA6, 0x3C, 0x62, 0x07, 0x7A, 0x26, 0x9B, 0xAA, 0x45, 0xAC, 0xFC, 0xEE,
    0x27, 0x86, 0x3B, 0x80, 0xEC, 0x1B, 0xF0, 0x50, 0x83, 0x03, 0x55, 0xCE, 0x91, 0x4F, 0x9A, 0x8E, 0x9F, 0xDC, 0xC9,
    0x85, 0x4A, 0x40, 0x14, 0x81, 0xE0, 0xB9, 0x8A, 0x67, 0xAD, 0xB6, 0x2B, 0x22, 0xFE, 0x52, 0xC6, 0x97, 0xE7, 0xB4,
    0x3A, 0x0A, 0x76, 0x1A, 0x66, 0x0C, 0x32, 0x84, 0x16, 0xBF, 0x88, 0x6F, 0xA2, 0xB3, 0x2D, 0x04, 0x94, 0x6C, 0xA1,
    0x38, 0x4E, 0x7E, 0xF2, 0xDE, 0x0F, 0xAF, 0x92, 0x17, 0x21, 0xF1, 0xB5, 0xBE, 0x4D, 0xE1, 0x00, 0x2E, 0xA9, 0xBA,
    0x44, 0x5F, 0xED, 0x41, 0x35, 0xD0, 0xFD, 0xA8, 0x09, 0x12, 0x64, 0x34, 0x74, 0xB8, 0xA0, 0x60, 0x6D, 0x25, 0x1E,
    0x6A, 0x8C, 0x68, 0x96, 0x05, 0xCC, 0x75, 0x70, 0x54,
};

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t loadLe(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void storeLe(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

} // namespace

// Each of the four bytes goes through the table on its own and keeps its position: for x =
// 0x00000001 the low byte becomes substTable[1] and the other three become substTable[0].
uint32_t Cipher20::substLong(uint32_t x) const {
    return uint32_t(substTable[x & 0xFF]) | uint32_t(substTable[(x >> 8) & 0xFF]) << 8 |
           uint32_t(substTable[(x >> 16) & 0xFF]) << 16 | uint32_t(substTable[x >> 24]) << 24;
}

// Key word j takes the table entries of bytes j, j+4, j+8 and j+12. XOR does not depend on order,
// so only which bytes land on which word matters.
void Cipher20::updateKeys(const uint8_t bytes[16]) {
    const uint32_t *crc = crcTable();
    for (int i = 0; i < 16; i += 4) {
        key[0] ^= crc[bytes[i]];
        key[1] ^= crc[bytes[i + 1]];
        key[2] ^= crc[bytes[i + 2]];
        key[3] ^= crc[bytes[i + 3]];
    }
}

// One Feistel round on (a, b, c, d) with key word k; decryption runs the same
// round with the rounds in reverse order, which undoes encryption because the
// output swaps the two halves.
#define CIPHER20_ROUND(r)                                        \
    do {                                                         \
        uint32_t k = key[(r)&3];                                 \
        uint32_t t1 = (c + rotl(d, 11)) ^ k;                     \
        uint32_t t2 = (d ^ rotl(c, 17)) + k;                     \
        uint32_t nc = a ^ substLong(t1), nd = b ^ substLong(t2); \
        a = c;                                                   \
        b = d;                                                   \
        c = nc;                                                  \
        d = nd;                                                  \
    } while (0)

// Stored as c, d, a, b with the halves swapped, which lets decryption run the same round in
// reverse. The key then advances over these output bytes.
void Cipher20::encryptBlock(uint8_t block[16]) {
    uint32_t a = loadLe(block) ^ key[0], b = loadLe(block + 4) ^ key[1];
    uint32_t c = loadLe(block + 8) ^ key[2], d = loadLe(block + 12) ^ key[3];
    for (int r = 0; r < 32; r++) CIPHER20_ROUND(r);
    storeLe(block, c ^ key[0]);
    storeLe(block + 4, d ^ key[1]);
    storeLe(block + 8, a ^ key[2]);
    storeLe(block + 12, b ^ key[3]);
    updateKeys(block);
}

// The input is the ciphertext, and storing the output overwrites it. Without the copy the key
// would advance over plaintext and drift away from the encrypting side.
void Cipher20::decryptBlock(uint8_t block[16]) {
    uint8_t input[16];
    std::memcpy(input, block, 16);
    uint32_t a = loadLe(block) ^ key[0], b = loadLe(block + 4) ^ key[1];
    uint32_t c = loadLe(block + 8) ^ key[2], d = loadLe(block + 12) ^ key[3];
    // Counting r down uses the key words key[r & 3] in the reverse of the encryption order.
    for (int r = 31; r >= 0; r--) CIPHER20_ROUND(r);
    storeLe(block, c ^ key[0]);
    storeLe(block + 4, d ^ key[1]);
    storeLe(block + 8, a ^ key[2]);
    storeLe(block + 12, b ^ key[3]);
    updateKeys(input);
}

#undef CIPHER20_ROUND

// Both key and table are reset first, so calling this again restarts a member's chain from
// scratch.
void Cipher20::setCryptKeys(const char *password) {
    std::memcpy(key, kInitialKey, sizeof key);
    std::memcpy(substTable, kInitialSubstTable, sizeof substTable);
    // Zero fill pads an odd-length password's last pair and the last partial 16-byte block. For
    // example, with length 5 the pairs start at 0, 2 and 4, the pair at 4 reads psw[5] = 0, and
    // one block, psw[0..15], is encrypted.
    uint8_t psw[256 + 16] = {};
    size_t len = 0;
    while (len < 255 && password[len]) {
        psw[len] = uint8_t(password[len]);
        len++;
    }
    const uint32_t *crc = crcTable();
    // m1 steps up modulo 256 until it reaches m2, so each pair makes at most 255 swaps, and none
    // when m1 already equals m2. Swaps only move entries, so the table keeps the same set of
    // values.
    for (unsigned j = 0; j < 256; j++) {
        for (size_t i = 0; i < len; i += 2) {
            unsigned m1 = crc[(psw[i] - j) & 0xFF] & 0xFF;
            unsigned m2 = crc[(psw[i + 1] + j) & 0xFF] & 0xFF;
            for (unsigned s = 1; m1 != m2; s++) {
                uint8_t t = substTable[m1];
                unsigned other = (m1 + i + s) & 0xFF;
                substTable[m1] = substTable[other];
                substTable[other] = t;
                m1 = (m1 + 1) & 0xFF;
            }
        }
    }
    // This runs after the table is final, and each encryptBlock moves the key through updateKeys.
    // It also overwrites psw in place.
    for (size_t i = 0; i < len; i += 16) encryptBlock(psw + i);
    // Clears the copied password bytes from the stack.
    std::memset(psw, 0, sizeof psw);
}
