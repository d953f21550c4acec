// Image::loadTga through real archives written for each test, and the
// blank constructor. No OpenGL: the loader only reads the archive.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/Image.h"
#include "support/TestArchive.h"

namespace {

Bytes pixelsOf(const Image &image) {
    if (!image.pixels) return {};
    return Bytes(image.pixels, image.pixels + image.byteSize);
}

// A TGA header with raw size fields, followed by `payload` bytes.
Bytes rawTga(uint16_t width, uint16_t height, uint8_t depth, size_t payload) {
    Bytes file = makeTga(width, height, depth, Bytes(payload, 0x5A));
    file[12] = width & 0xFF;
    file[13] = width >> 8;
    file[14] = height & 0xFF;
    file[15] = height >> 8;
    return file;
}

class TgaLoad : public ::testing::Test {
protected:
    // Writes demo.taa with the given members in a fresh working folder.
    void archive(const std::vector<ArchiveMember> &members) {
        ASSERT_FALSE(dir.path().empty());
        ASSERT_TRUE(writeArchive("demo.taa", members));
    }
    ScopedWorkDir dir;
};

} // namespace

TEST_F(TgaLoad, TwoByTwo32BitSwapsChannelsAndFlipsRows) {
    // File order: bottom row first, each pixel B G R A.
    const Bytes file = {0xB0, 0x60, 0x20, 0xA0, 0xB1, 0x61, 0x21, 0xA1, 0xB2, 0x62, 0x22, 0xA2, 0xB3, 0x63, 0x23, 0xA3};
    archive({{"pic.tga", makeTga(2, 2, 32, file)}});
    Image image;
    image.loadTga("pic.tga");
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.bitsPerPixel, 32);
    EXPECT_EQ(image.bytesPerPixel, 4);
    EXPECT_EQ(image.byteSize, 16);
    EXPECT_EQ(pixelsOf(image),
              (Bytes{0x22, 0x62, 0xB2, 0xA2, 0x23, 0x63, 0xB3, 0xA3, 0x20, 0x60, 0xB0, 0xA0, 0x21, 0x61, 0xB1, 0xA1}));
}

TEST_F(TgaLoad, RowCountsAndDepths) {
    // Pictures given as they should appear (RGB[A], top row first): whatever
    // the height, loading gives exactly that back, middle row included.
    struct Case {
        int width, height, bits;
    };
    for (Case c : {Case{2, 3, 24}, Case{3, 1, 24}, Case{4, 1, 32}, Case{1, 5, 32}, Case{4, 4, 24}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
        const int bpp = c.bits / 8;
        Bytes rgb(static_cast<size_t>(c.width * c.height * bpp));
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 11 + 3);
        archive({{"p.tga", makeTgaFromRgb(c.width, c.height, c.bits, rgb)}});
        Image image;
        image.loadTga("p.tga");
        EXPECT_EQ(image.bytesPerPixel, bpp);
        EXPECT_EQ(image.byteSize, c.width * c.height * bpp);
        EXPECT_EQ(pixelsOf(image), rgb);
    }
}

TEST_F(TgaLoad, ThreeRowsKeepTheMiddleRowOneRowIsNotFlipped) {
    // 1 pixel wide, 24 bits, rows in file order (bottom first) 1, 2, 3.
    archive({{"three.tga", makeTga(1, 3, 24, {1, 0, 0, 2, 0, 0, 3, 0, 0})},
             {"one.tga", makeTga(2, 1, 24, {10, 20, 30, 40, 50, 60})}});
    Image three;
    three.loadTga("three.tga");
    EXPECT_EQ(pixelsOf(three), (Bytes{0, 0, 3, 0, 0, 2, 0, 0, 1}));
    Image one;
    one.loadTga("one.tga");
    EXPECT_EQ(pixelsOf(one), (Bytes{30, 20, 10, 60, 50, 40}));
}

TEST_F(TgaLoad, ReloadReplacesPixelsKeepsTextureAndAlpha) {
    archive({{"small.tga", makeTga(1, 1, 24, {1, 2, 3})}, {"big.tga", makeTga(2, 2, 32, Bytes(16, 7))}});
    Image image;
    image.loadTga("small.tga");
    image.texture = 42;
    image.alpha = 0.25f;
    image.loadTga("BIG.TGA"); // names match blind to case
    EXPECT_EQ(image.texture, 42u);
    EXPECT_EQ(image.alpha, 0.25f);
    EXPECT_EQ(image.byteSize, 16);
    EXPECT_EQ(image.bitsPerPixel, 32);
    EXPECT_EQ(pixelsOf(image), Bytes(16, 7));
}

TEST_F(TgaLoad, MissingMemberOrArchiveLeavesEmptyImage) {
    Image noArchive;
    noArchive.loadTga("pic.tga"); // no demo.taa at all
    archive({{"pic.tga", makeTga(1, 1, 24, {1, 2, 3})}});
    Image image;
    image.loadTga("other.tga");
    for (const Image *i : {&noArchive, &image}) {
        EXPECT_EQ(i->pixels, nullptr);
        EXPECT_EQ(i->width, 0);
        EXPECT_EQ(i->height, 0);
        EXPECT_EQ(i->byteSize, 0);
        EXPECT_EQ(i->bytesPerPixel, 0);
        EXPECT_EQ(i->alpha, 1.0f);
        EXPECT_EQ(i->texture, 0u);
    }
}

TEST_F(TgaLoad, DamagedMembersAreRefusedAndChangeNothing) {
    // Each case must be refused without reading past the member (the sanitizer
    // build watches) and leave an already loaded picture as it was.
    struct Case {
        const char *what;
        Bytes member;
    };
    const Case cases[] = {
        {"shorter than the header says", rawTga(4, 4, 32, 63)},
        {"header only", rawTga(2, 2, 24, 0)},
        {"shorter than a header", Bytes(17, 0)},
        {"one byte", Bytes(1, 0)},
        {"negative width", rawTga(0xFFFE, 2, 32, 64)},
        {"negative height", rawTga(2, 0xFFFE, 32, 64)},
        {"both negative (positive product)", rawTga(0xFFFE, 0xFFFE, 32, 64)},
        {"negative depth", rawTga(2, 2, 0xF0, 64)},
        {"product overflows 32 bits", rawTga(0x7FFF, 0x7FFF, 32, 64)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        archive({{"good.tga", makeTga(1, 2, 24, {1, 2, 3, 4, 5, 6})}, {"bad.tga", c.member}});
        Image image;
        image.loadTga("good.tga");
        image.texture = 5;
        const unsigned char *before = image.pixels;
        image.loadTga("bad.tga");
        EXPECT_EQ(image.pixels, before);
        EXPECT_EQ(pixelsOf(image), (Bytes{6, 5, 4, 3, 2, 1}));
        EXPECT_EQ(image.width, 1);
        EXPECT_EQ(image.height, 2);
        EXPECT_EQ(image.byteSize, 6);
        EXPECT_EQ(image.bitsPerPixel, 24);
        EXPECT_EQ(image.texture, 5u);
    }
}

TEST_F(TgaLoad, SixteenBitPixelsAreFlippedNotSwapped) {
    // 2 x 2 at 16 bits: bytesPerPixel 2, no channel swap (it would write
    // past each pixel), rows still exchanged. A longer member is fine: the
    // bytes after the picture are ignored.
    Bytes file = makeTga(2, 2, 16, {1, 2, 3, 4, 5, 6, 7, 8});
    file.push_back(99);
    archive({{"p16.tga", file}});
    Image image;
    image.loadTga("p16.tga");
    EXPECT_EQ(image.bytesPerPixel, 2);
    EXPECT_EQ(image.byteSize, 8);
    EXPECT_EQ(pixelsOf(image), (Bytes{5, 6, 7, 8, 1, 2, 3, 4}));
}

TEST(ImageConstruction, DefaultAndBlank) {
    Image empty;
    EXPECT_EQ(empty.pixels, nullptr);
    EXPECT_EQ(empty.byteSize, 0);
    EXPECT_EQ(empty.alpha, 1.0f);
    EXPECT_EQ(empty.texture, 0u);

    Image blank(64, 64, 32);
    ASSERT_NE(blank.pixels, nullptr);
    EXPECT_EQ(blank.width, 64);
    EXPECT_EQ(blank.height, 64);
    EXPECT_EQ(blank.bitsPerPixel, 32);
    EXPECT_EQ(blank.bytesPerPixel, 4);
    EXPECT_EQ(blank.byteSize, 16384);
    EXPECT_EQ(blank.alpha, 1.0f);
    EXPECT_EQ(blank.texture, 0u);
    std::memset(blank.pixels, 0xFF, 16384); // the whole buffer is ours

    Image odd(3, 2, 12); // depth truncates toward zero
    EXPECT_EQ(odd.bytesPerPixel, 1);
    EXPECT_EQ(odd.byteSize, 6);

    Image impossible(-4, 4, 32); // a size that cannot exist stays empty
    EXPECT_EQ(impossible.pixels, nullptr);
    EXPECT_EQ(impossible.byteSize, 0);
}
