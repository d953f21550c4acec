// Real archives written by other programs (../shared/rar-corpus): every member
// extracts with its CRC-32, or fails where this reader's format support ends.
#include <gtest/gtest.h>

#include "ReaderTestSupport.h"

using namespace fixture;

namespace {

const char *kCrc = "CRC32 error - file couldn't be decompressed correctly!";
const char *kIo = "Couldn't read next filename from archive (I/O error).";
const char *kNotRar = "Not a RAR file";
const char *kUnknownType =
    "unknown archive type (only plain RAR supported (normal and solid archives), SFX and Volumes are NOT "
    "supported!)";

struct Case {
    const char *archive;
    const char *member;
    const char *password;
    uint32_t size; // 0 with an empty `causes` means a zero-size member
    uint32_t crc;
    std::vector<std::string> causes; // empty: must succeed
};

} // namespace

TEST(Corpus, MembersExtractOrFailWhereTheFormatEnds) {
    const Case cases[] = {
        // RAR 2.0 coding: every method, multimedia blocks, a 1 MiB dictionary.
        {"test_v2.rar", "p0.bin", nullptr, 16384, 0x10751ABA, {}},
        {"test_v2.rar", "p1.bin", nullptr, 16384, 0x10751ABA, {}},
        {"test_v2.rar", "p2.bin", nullptr, 16384, 0x10751ABA, {}},
        {"test_v2.rar", "p3.bin", nullptr, 16384, 0x10751ABA, {}},
        {"test_v2.rar", "p4.bin", nullptr, 16384, 0x10751ABA, {}},
        {"test_v2.rar", "p5.bin", nullptr, 16384, 0x10751ABA, {}},
        {"test_v2.rar", "pMM.bin", nullptr, 16384, 0x10751ABA, {}},
        {"BoatModernEnglish-audio-text-unpack20.rar", "BoatModernEnglish.wav", nullptr, 56464, 0x82D2ED89, {}},
        {"BoatModernEnglish-audio-text-unpack20.rar", "LICENSE.txt", nullptr, 107, 0x8EAF20C4, {}},
        {"BoatModernEnglish-regular-unpack20.rar", "BoatModernEnglish.wav", nullptr, 56464, 0x82D2ED89, {}},
        {"Rar2.rar", "exe/test.exe", nullptr, 45056, 0xCFB109C8, {}},
        {"Rar2.rar", "JPG\\TEST.JPG", nullptr, 40372, 0x088814E3, {}},
        {"Rar2.rar", "????.txt", nullptr, 15498, 0x9BD160FA, {}},
        {"Rar2.rar", "exe", nullptr, 0, 0, {}}, // a directory entry
        {"rar2-unix-owner.rar", "file.txt", nullptr, 4, 0x7E3265A8, {}},
        // The RAR 2.0 cipher on a stored member of 87 bytes (96 enciphered).
        {"rar20-password-stored.rar", "SECRET.TXT", "password", 87, 0x967E05A2, {}},
        {"rar20-password-stored.rar", "SECRET.TXT", nullptr, 0, 0, {kCrc}},
        // A flipped header CRC is reported, the member still used.
        {"bad-header-crc.rar", "payload.txt", nullptr, 27, 0x1D02B36E, {"file header broken"}},
        // Where the format support ends.
        {"rar2-unix-owner.rar", "absent.txt", nullptr, 0, 0, {"Sorry, sub-headers not supported."}},
        {"test_v2.rar", "absent.bin", nullptr, 0, 0, {kIo}},
        {"rar15-password-stored.rar", "SECRET.TXT", "password", 0, 0, {"Old Crypt() not supported!", kCrc}},
        {"rar14-solid.rar",
         "BIG.TXT",
         nullptr,
         0,
         0,
         {"Attention: format as OLD detected! Can't handel archive!", kNotRar}},
        {"rar5-solid.rar", "stest1.txt", nullptr, 0, 0, {kUnknownType, kNotRar}},
        {"test_read_format_rar_sfx.exe", "test.txt", nullptr, 0, 0, {kUnknownType, kNotRar}},
        {"rar3-solid.rar", "stest1.txt", nullptr, 0, 0, {"file header broken", "unknown compression method"}},
        // Header fields after the name (embedded comments, extended times).
        {"rar202-comment-nopsw.rar", "FILE1.TXT", nullptr, 0, 0, {kCrc}},
        {"test_read_splitted_rar_aa", "test.txt", nullptr, 0, 0, {"file header broken", kCrc}},
        // A member split over volumes is decoded from this volume only.
        {"Rar2.multi.rar", "exe\\test.exe", nullptr, 0, 0, {kCrc}},
        // The RAR 1.5 coding is not decoded (only the 2.0 coding is).
        {"Rar15.rar", "TECT.TXT", nullptr, 0, 0, {kCrc}},
        // A header cut short by the end of the file ends the walk.
        {"test_read_splitted_rar_aa", "absent", nullptr, 0, 0, {"file header broken", kIo}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " " + c.member);
        Extraction e = extractFrom(corpusPath(c.archive), c.member, c.password);
        EXPECT_EQ(e.causes(), c.causes);
        if (c.causes.empty() || c.causes == std::vector<std::string>{"file header broken"}) {
            EXPECT_EQ(e.result, 1);
            EXPECT_EQ(e.size, c.size);
            EXPECT_EQ(crc32(e.data.data(), e.data.size()), c.crc);
        } else {
            EXPECT_EQ(e.result, 0);
            EXPECT_EQ(e.size, 0u);
            EXPECT_TRUE(e.nullData);
        }
    }
}
