// The pieces the reader and the writer share: CRC-32, the block cipher and the
// multimedia predictor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "rarfilelib/AudioPredictor.h"
#include "rarfilelib/Cipher20.h"
#include "rarfilelib/Crc32.h"

TEST(Crc32, KnownValuesAndSlicingAgreesWithBytewise) {
    EXPECT_EQ(crc32("abc", 3), 0x352441C2u);
    EXPECT_EQ(crc32("", 0), 0u);
    EXPECT_EQ(crc32("123456789", 9), 0xCBF43926u);
    uint32_t table[256];
    buildCrcTable(table);
    EXPECT_EQ(table[1], 0x77073096u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);
    EXPECT_EQ(0, std::memcmp(table, crcTable(), sizeof table));
    // Odd lengths and offsets: the eight-byte path must match the byte path.
    std::vector<unsigned char> data(1000);
    for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<unsigned char>(i * 7 + (i >> 3));
    for (size_t start : {0u, 1u, 3u}) {
        for (size_t len : {0u, 1u, 7u, 8u, 9u, 63u, 997u}) {
            uint32_t c = 0xFFFFFFFFu;
            for (size_t i = 0; i < len; i++) c = (c >> 8) ^ table[(data[start + i] ^ c) & 0xFF];
            EXPECT_EQ(crc32Update(0xFFFFFFFFu, data.data() + start, len), c) << start << " " << len;
        }
    }
}

TEST(Cipher20, DecryptUndoesEncryptAndLeavesTheSameKey) {
    for (const char *password : {"password", "odd", "x", "a much longer password of thirty+ bytes"}) {
        Cipher20 enc, dec;
        enc.setCryptKeys(password);
        dec.setCryptKeys(password);
        EXPECT_EQ(0, std::memcmp(enc.key, dec.key, sizeof enc.key));
        uint8_t plain[48], work[48];
        for (int i = 0; i < 48; i++) plain[i] = static_cast<uint8_t>(i * 13 + 5);
        std::memcpy(work, plain, 48);
        for (int b = 0; b < 3; b++) enc.encryptBlock(work + 16 * b);
        EXPECT_NE(0, std::memcmp(work, plain, 16));
        // The same plaintext block twice enciphers differently: the key chains.
        uint8_t again[16];
        std::memcpy(again, plain, 16);
        Cipher20 fresh;
        fresh.setCryptKeys(password);
        fresh.encryptBlock(again);
        EXPECT_EQ(0, std::memcmp(again, work, 16));
        for (int b = 0; b < 3; b++) dec.decryptBlock(work + 16 * b);
        EXPECT_EQ(0, std::memcmp(work, plain, 48)) << password;
        EXPECT_EQ(0, std::memcmp(enc.key, dec.key, sizeof enc.key)) << password;
    }
}

TEST(Cipher20, PasswordShapesTheKeyAndTable) {
    Cipher20 a, b, c;
    a.setCryptKeys("password");
    b.setCryptKeys("passwore");
    c.setCryptKeys("");
    EXPECT_NE(0, std::memcmp(a.key, b.key, sizeof a.key));
    EXPECT_EQ(c.key[0], 0xD3A3B879u); // empty password: initial values
    EXPECT_EQ(c.substTable[0], 0xD7);
    EXPECT_EQ(c.substTable[255], 0x54);
    // The table stays a permutation whatever the password.
    bool seen[256] = {};
    for (int i = 0; i < 256; i++) seen[a.substTable[i]] = true;
    for (int i = 0; i < 256; i++) EXPECT_TRUE(seen[i]);
}

// A real enciphered member: the corpus' stored 87-byte member under password
// "password" (packed data 96 bytes at offset 62).
TEST(Cipher20, DecipherRealArchiveMember) {
    FILE *f = std::fopen(VELMORA_RAR_CORPUS "/rar20-password-stored.rar", "rb");
    ASSERT_NE(f, nullptr) << "the RAR corpus is expected at " VELMORA_RAR_CORPUS;
    uint8_t data[96];
    ASSERT_EQ(0, std::fseek(f, 62, SEEK_SET));
    ASSERT_EQ(96u, std::fread(data, 1, 96, f));
    std::fclose(f);
    Cipher20 dec;
    dec.setCryptKeys("password");
    for (int b = 0; b < 6; b++) dec.decryptBlock(data + 16 * b);
    EXPECT_EQ(crc32(data, 87), 0x967E05A2u);
}

TEST(AudioPredictor, FirstBytesFollowTheLastValue) {
    AudioPredictor p;
    EXPECT_EQ(p.predict(0), 0);
    EXPECT_EQ(p.decode(0, 0) & 0xFF, 0);
    AudioPredictor q;
    int c = q.decode(0, 1);
    EXPECT_EQ(c, -1); // stored whole, not masked
    EXPECT_EQ(c & 0xFF, 0xFF);
    EXPECT_EQ(q.channels[0].lastValue, -1);
    EXPECT_EQ(q.channels[0].lastDelta, -1);
    EXPECT_EQ(q.channelDelta, -1);
    // Weights still 0: the next prediction is the last value's low byte.
    EXPECT_EQ(q.predict(0), 0xFF);
}

TEST(AudioPredictor, PredictMatchesDecodeSoAnEncoderRoundTrips) {
    // Encode a waveform over 3 channels with predict(), decode the deltas with a
    // second predictor and get the same bytes; the weights must have adapted.
    AudioPredictor enc, dec;
    std::vector<int> deltas;
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 3000; i++) {
        int ch = i % 3;
        uint8_t x = static_cast<uint8_t>(128 + 100 * ((i / 3) % 50 - 25) / 25 + ch * 7);
        int d = (enc.predict(ch) - x) & 0xFF;
        EXPECT_EQ(enc.decode(ch, d) & 0xFF, x);
        deltas.push_back(d);
        bytes.push_back(x);
    }
    for (size_t i = 0; i < deltas.size(); i++) ASSERT_EQ(dec.decode(i % 3, deltas[i]) & 0xFF, bytes[i]);
    bool moved = false;
    for (int w = 0; w < 5; w++) moved = moved || dec.channels[0].weight[w] != 0;
    EXPECT_TRUE(moved);
}

TEST(AudioPredictor, AdaptationMovesOneWeightEvery32Bytes) {
    struct Case {
        int winner;       // index given the smallest error sum
        int weightBefore; // value of the weight that index moves
        int expectAfter;
    };
    const Case cases[] = {
        {1, 0, -1}, {2, 0, 1},     {3, -16, -17}, {4, 15, 16},   {9, 3, 2},
        {10, 3, 4}, {1, -17, -17}, {2, 16, 16},   {7, -17, -17}, {8, 16, 16},
    };
    for (const Case &t : cases) {
        AudioPredictor p;
        int w = (t.winner - 1) / 2;
        p.channels[0].weight[w] = t.weightBefore;
        p.channels[0].byteCount = 31;
        for (int i = 0; i < 11; i++) p.channels[0].errorSum[i] = 1000000;
        p.channels[0].errorSum[t.winner] = 0;
        // Delta 0 with a zero history adds 0 to every sum: the winner stays.
        p.decode(0, 0);
        EXPECT_EQ(p.channels[0].weight[w], t.expectAfter) << "winner " << t.winner;
        for (int k = 0; k < 5; k++) {
            if (k != w) { EXPECT_EQ(p.channels[0].weight[k], 0); }
        }
        for (int i = 0; i < 11; i++) EXPECT_EQ(p.channels[0].errorSum[i], 0u);
    }
    // Ties choose the lower index; errorSum[0] among the smallest moves nothing.
    AudioPredictor tie;
    tie.channels[0].byteCount = 31;
    for (int i = 0; i < 11; i++) tie.channels[0].errorSum[i] = 5;
    tie.decode(0, 0);
    for (int k = 0; k < 5; k++) EXPECT_EQ(tie.channels[0].weight[k], 0);
    AudioPredictor tie2;
    tie2.channels[0].byteCount = 31;
    for (int i = 0; i < 11; i++) tie2.channels[0].errorSum[i] = 9;
    tie2.channels[0].errorSum[4] = tie2.channels[0].errorSum[6] = 2;
    tie2.decode(0, 0);
    EXPECT_EQ(tie2.channels[0].weight[1], 1); // index 4 beat index 6
    EXPECT_EQ(tie2.channels[0].weight[2], 0);
    // After 31 bytes no weight has moved.
    AudioPredictor early;
    early.channels[0].byteCount = 30;
    for (int i = 0; i < 11; i++) early.channels[0].errorSum[i] = i == 1 ? 0 : 7;
    early.decode(0, 0);
    EXPECT_EQ(early.channels[0].weight[0], 0);
    EXPECT_EQ(early.channels[0].errorSum[2], 7u);
}

TEST(AudioPredictor, ChannelsKeepOwnHistoryButShareChannelDelta) {
    AudioPredictor p;
    p.decode(0, 10); // channel 0: 0 - 10 = -10
    EXPECT_EQ(p.channelDelta, -10);
    p.decode(1, 0xFE); // channel 1: 0 - 254 = -254 -> byte 2, delta +2
    EXPECT_EQ(p.channelDelta, 2);
    EXPECT_EQ(p.channels[0].lastDelta, -10);
    EXPECT_EQ(p.channels[1].lastDelta, 2);
    EXPECT_EQ(p.channels[0].lastValue, -10);
    EXPECT_EQ(p.channels[1].byteCount, 1u);
    EXPECT_EQ(p.channels[0].byteCount, 1u);
}
