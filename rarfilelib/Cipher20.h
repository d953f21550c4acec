// The RAR 2.0 block cipher: 16-byte blocks, four 32-bit key words and a
// 256-byte substitution table set up from the password. Shared by the reader
// (decryptBlock) and the writer (encryptBlock).
//
// Both directions advance the key over the CIPHERTEXT of the block, so a
// member's data form one chain from setCryptKeys onwards: encrypting blocks
// b0, b1, ... with one Cipher20 and decrypting the results in the same order
// with another, set up from the same password, gives b0, b1, ... back.
// A member's chain always starts from a fresh setCryptKeys.
#pragma once

#include <cstdint>

class Cipher20 {
public:
    Cipher20() { setCryptKeys(""); }

    // Key set-up from a NUL-terminated password (at most 255 bytes are used).
    void setCryptKeys(const char *password);

    // Decipher 16 bytes in place, then advance the key over the 16 input bytes.
    void decryptBlock(uint8_t block[16]);
    // Encipher 16 bytes in place, then advance the key over the 16 output bytes.
    void encryptBlock(uint8_t block[16]);

    uint32_t key[4];
    uint8_t substTable[256];

private:
    void updateKeys(const uint8_t bytes[16]);
    uint32_t substLong(uint32_t x) const;
};
