// The test archive writer must produce what a real RAR reader accepts, or
// every test built on it proves nothing. `unar` is the independent reader.
#include "support/TestArchive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

Bytes readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(TestArchive, Crc32OfAbc) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(testCrc32(abc, 3), 0x352441C2u);
}

TEST(TestArchive, UnarExtractsEveryMemberByteForByte) {
    ScopedWorkDir dir;
    ASSERT_FALSE(dir.path().empty());
    Bytes big(70000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    const Bytes tga = makeTga(2, 1, 24, {1, 2, 3, 4, 5, 6});
    for (bool solid : {false, true}) {
        ASSERT_TRUE(writeArchive("t.rar", {{"pic.tga", tga}, {"big.bin", big}, {"empty.txt", {}}}, solid));
        const std::string out = "out" + std::to_string(solid);
        const std::string cmd = "unar -q -f -D -o " + out + " t.rar >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << "unar refused the archive (solid " << solid << ")";
        EXPECT_EQ(readAll(out + "/pic.tga"), tga);
        EXPECT_EQ(readAll(out + "/big.bin"), big);
        EXPECT_TRUE(readAll(out + "/empty.txt").empty());
    }
}

TEST(TestArchive, UnarRejectsCorruptFileCrc) {
    ScopedWorkDir dir;
    ArchiveMember bad{"bad.bin", {1, 2, 3}};
    bad.corruptFileCrc = true;
    ASSERT_TRUE(writeArchive("t.rar", {bad}));
    EXPECT_NE(std::system("unar -q -f -o out t.rar >/dev/null 2>&1"), 0);
}

TEST(TestArchive, TgaHeaderAndRgbReordering) {
    // 2 x 2 at 32 bits, top row (R0..A1) then bottom row (R2..A3) on screen;
    // the file holds the bottom row first, each pixel blue, green, red, alpha.
    const Bytes rgb = {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33, 40, 41, 42, 43};
    const Bytes file = makeTgaFromRgb(2, 2, 32, rgb);
    ASSERT_EQ(file.size(), 18u + 16u);
    EXPECT_EQ(file[2], 2);
    EXPECT_EQ(file[12] | (file[13] << 8), 2);
    EXPECT_EQ(file[14] | (file[15] << 8), 2);
    EXPECT_EQ(file[16], 32);
    const Bytes pixels(file.begin() + 18, file.end());
    EXPECT_EQ(pixels, (Bytes{32, 31, 30, 33, 42, 41, 40, 43, 12, 11, 10, 13, 22, 21, 20, 23}));
}
