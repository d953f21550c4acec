// LiveTexture's three patterns, computed without OpenGL: the test gives the
// texture a blank picture of its own instead of calling create.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/crt.h"
#include "scenes/LiveTexture.h"
#include "shell/Helpers.h"

namespace {

uint8_t red(uint32_t w) { return w & 0xFF; }
uint8_t green(uint32_t w) { return (w >> 8) & 0xFF; }
uint8_t blue(uint32_t w) { return (w >> 16) & 0xFF; }
uint8_t alpha(uint32_t w) { return w >> 24; }

int32_t clip(int32_t v) { return v < 0 ? 0 : v >> 9; }

class LiveTextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        buildTrigTables();
        ASSERT_EQ(sinTable[90], 32768);
    }

    // A picture of width x height with the given phases and speeds.
    void give(int width, int height, float p0, float p1, float p2, float s0, float s1, float s2) {
        tex.image = new Image(width, height, 32);
        tex.pixels = reinterpret_cast<uint32_t *>(tex.image->pixels);
        tex.phase[0] = p0;
        tex.phase[1] = p1;
        tex.phase[2] = p2;
        tex.speed[0] = s0;
        tex.speed[1] = s1;
        tex.speed[2] = s2;
    }
    uint32_t at(int row, int column) const { return tex.pixels[row * tex.image->width + column]; }
    std::vector<uint32_t> picture() const {
        return std::vector<uint32_t>(tex.pixels, tex.pixels + tex.image->width * tex.image->height);
    }

    LiveTexture tex;
};

TEST_F(LiveTextureTest, ConstructedWithoutPicture) {
    EXPECT_EQ(tex.image, nullptr);
    EXPECT_EQ(tex.pixels, nullptr);
    EXPECT_EQ(tex.pattern, 1);
    EXPECT_EQ(tex.seed, 0);
    EXPECT_EQ(tex.level, 0);
    EXPECT_FLOAT_EQ(tex.phase[0], 45);
    EXPECT_FLOAT_EQ(tex.phase[1], 230);
    EXPECT_FLOAT_EQ(tex.phase[2], 345);
}

// update(0) with all phases and speeds 0: the first pixel wraps negative
// angles into the tables.
TEST_F(LiveTextureTest, GreyFirstPixelWrapsNegativeAngles) {
    give(4, 3, 0, 0, 0, 0, 0, 0);
    tex.setPattern(0);
    tex.update(0);
    const int32_t c = clip(cosTable[358] + sinTable[3] + cosTable[359] + 0);
    EXPECT_EQ(at(0, 0), uint32_t(c | c << 8 | c << 16 | 0xFF000000u));
}

// Hand-expanded pixel at row 1, column 2 of a 5 x 3 picture (rows and columns
// of different lengths, so a swap of the two shows), phases (0, 10, 20) and
// speeds 0: R0 = 40, Q0 = 60, W = 100, X = 40; row m = 2: R = 42, Q = 58;
// column n = 3: E = 48, B = 61.
TEST_F(LiveTextureTest, ColourPixelFollowsRowAndColumnTerms) {
    give(5, 3, 0, 10, 20, 0, 0, 0);
    tex.setPattern(1);
    tex.update(0);
    const uint32_t w = at(1, 2);
    EXPECT_EQ(red(w), clip(sinTable[101] + cosTable[106] + cosTable[33] + sinTable[48]));
    EXPECT_EQ(green(w), clip(cosTable[42] + cosTable[148] + cosTable[75] + sinTable[61]));
    EXPECT_EQ(blue(w), clip(sinTable[48] + cosTable[91] + sinTable[100] + sinTable[40]));
    EXPECT_EQ(alpha(w), 255);
}

// Same picture in the mask pattern: D0 = 40, M0 = 60, X = 40; row m = 2:
// D = 48, G = 56, M = 52; column n = 3: e = 72.
TEST_F(LiveTextureTest, MaskPixelFollowsRowAndColumnTermsAndLevel) {
    const int32_t base = clip(cosTable[124] + sinTable[104] + cosTable[32] + sinTable[72]);
    for (int32_t level : {0, -20, 37}) {
        SCOPED_TRACE(level);
        give(5, 3, 0, 10, 20, 0, 0, 0);
        tex.setPattern(2);
        tex.level = level;
        tex.update(0);
        const int32_t expected = std::min(255, std::max(0, base + level));
        EXPECT_EQ(at(1, 2), uint32_t(expected) << 24);
        delete tex.image;
        tex.image = nullptr;
    }
}

TEST_F(LiveTextureTest, ChannelsOfEachPattern) {
    for (int pattern : {0, 1, 2}) {
        SCOPED_TRACE(pattern);
        give(64, 48, 0, 123.25f, 4567.5f, 0.3f, 1.7f, 0.9f);
        tex.setPattern(pattern);
        tex.update(3);
        const std::vector<uint32_t> all = picture();
        bool varies = false;
        for (uint32_t w : all) {
            if (pattern == 2) {
                ASSERT_EQ(w & 0x00FFFFFFu, 0u);
            } else {
                ASSERT_EQ(alpha(w), 255);
            }
            if (pattern == 0) { ASSERT_TRUE(red(w) == green(w) && green(w) == blue(w)); }
            varies = varies || w != all[0];
        }
        EXPECT_TRUE(varies) << "a plasma is not flat";
        delete tex.image;
        tex.image = nullptr;
    }
}

TEST_F(LiveTextureTest, MaskLevelExtremesSaturate) {
    for (int32_t level : {-255, 255}) {
        SCOPED_TRACE(level);
        give(16, 16, 1, 2000.5f, 31000, 1, 1.9f, 0.2f);
        tex.setPattern(2);
        tex.level = level;
        tex.update(1);
        for (uint32_t w : picture()) ASSERT_EQ(w, level > 0 ? 0xFF000000u : 0u);
        delete tex.image;
        tex.image = nullptr;
    }
}

// The per-row drift X <- trunc(X + s): below 1 it never moves a non-negative
// X, from 1 up to 2 it adds 1 per row.
TEST_F(LiveTextureTest, RowDriftTruncates) {
    auto grey = [&](float drift) {
        give(64, 64, 0, 10, 20, 0, drift, 0);
        tex.setPattern(0);
        tex.update(0);
        std::vector<uint32_t> result = picture();
        delete tex.image;
        tex.image = nullptr;
        return result;
    };
    const std::vector<uint32_t> still = grey(0);
    EXPECT_EQ(grey(0.999f), still);
    const std::vector<uint32_t> one = grey(1);
    EXPECT_NE(one, still);
    EXPECT_EQ(grey(1.5f), one);
    EXPECT_NE(grey(2), one);
}

// Four entries of 32768 at once (cosTable[0] twice, sinTable[90] twice) clip
// to 256: the grey byte holds at 255 and does not spill into the next
// channel. Phases (0, 25.4, 90), speed 0: P = 50, V0 = 76; at row m = 76,
// column n = 162 every index lands on 0 or 90.
TEST_F(LiveTextureTest, FullSumHoldsAtWhite) {
    give(162, 76, 0, 25.4f, 90, 0, 0, 0);
    tex.setPattern(0);
    tex.update(0);
    EXPECT_EQ(at(75, 161), 0xFFFFFFFFu);
}

TEST_F(LiveTextureTest, UpdateAdvancesPhasesAndReseeds) {
    crtSrand(0);
    const int first = crtRand(), second = crtRand();
    give(4, 4, 10, 20, 30, 0.5f, 1.0f, 2.0f);
    tex.setPattern(7); // computes nothing
    std::fill(tex.pixels, tex.pixels + 16, 0xDEADBEEFu);
    crtRand();
    tex.update(4);
    EXPECT_EQ(crtRand(), first);
    EXPECT_EQ(crtRand(), second);
    EXPECT_FLOAT_EQ(tex.phase[0], 12);
    EXPECT_FLOAT_EQ(tex.phase[1], 24);
    EXPECT_FLOAT_EQ(tex.phase[2], 38);
    for (uint32_t w : picture()) ASSERT_EQ(w, 0xDEADBEEFu);
}

// Before create there is no picture: update still advances and re-seeds,
// draw does nothing (no OpenGL call is made, so this runs without a context).
TEST_F(LiveTextureTest, UpdateAndDrawBeforeCreate) {
    crtSrand(0);
    const int first = crtRand();
    crtRand();
    tex.update(1);
    EXPECT_EQ(crtRand(), first);
    tex.draw();
    EXPECT_EQ(tex.image, nullptr);
}

} // namespace
