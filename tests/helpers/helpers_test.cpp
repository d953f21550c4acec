// The shared helpers: trig table values, random ranges, distance, frame clock.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/crt.h"
#include "platform/virtual_time.h"
#include "shell/Helpers.h"

namespace {

// Names a table, a label for failure messages, the degree to index, and the expected value scaled
// by 32768.
struct TableCase {
    const int32_t *table;
    const char *name;
    int degree;
    int32_t value;
};

// The degree constant lies just under pi/180, and the products are truncated toward zero. So sin
// 30 comes out just under 16384 and truncates to 16383, cos 60 just over it gives 16384, and cos
// 120 truncates to -16383.
TEST(TrigTables, KnownValuesFromTruncationAndShortDegree) {
    buildTrigTables();
    const TableCase cases[] = {
        {sinTable, "sin", 0, 0},        {cosTable, "cos", 0, 32768},    {sinTable, "sin", 30, 16383},
        {cosTable, "cos", 60, 16384},   {cosTable, "cos", 120, -16383}, {sinTable, "sin", 45, 23170},
        {cosTable, "cos", 45, 23170},   {sinTable, "sin", 1, 571},      {cosTable, "cos", 1, 32763},
        {sinTable, "sin", 90, 32768},   {cosTable, "cos", 90, 0},       {cosTable, "cos", 180, -32768},
        {sinTable, "sin", 270, -32768},
    };
    for (const TableCase &c : cases) EXPECT_EQ(c.table[c.degree], c.value) << c.name << "Table[" << c.degree << "]";
}

TEST(TrigTables, EveryEntryIsTheTruncatedProduct) {
    buildTrigTables();
    for (int i = 0; i < 360; ++i) {
        EXPECT_EQ(sinTable[i], static_cast<int32_t>(std::trunc(std::sin(i * 0.0174532925) * 32768.0))) << i;
        EXPECT_EQ(cosTable[i], static_cast<int32_t>(std::trunc(std::cos(i * 0.0174532925) * 32768.0))) << i;
        // Even at 90 and 270 degrees the magnitude stays within 32768.
        EXPECT_LE(std::abs(sinTable[i]), 32768);
    }
}

// Finds a seed whose first crtRand() value is `wanted`.
unsigned seedGiving(int wanted) {
    // Tries the first 2^24 seeds. If none matches, the test is marked failed and seed 0 is
    // returned so it can carry on.
    for (unsigned s = 0; s < (1u << 24); ++s) {
        crtSrand(s);
        if (crtRand() == wanted) return s;
    }
    ADD_FAILURE() << "no seed gives " << wanted;
    return 0;
}

TEST(Random, BoundsAreExactAndUpperBoundsNeverReached) {
    const unsigned zero = seedGiving(0), top = seedGiving(kCrtRandMax);
    crtSrand(zero);
    EXPECT_EQ(randomUnit(), 0.0f);
    crtSrand(zero);
    EXPECT_EQ(randomSigned(), -1.0f);
    crtSrand(top);
    // The largest draw maps to 32767/32768, just under 1. The signed form is twice that minus 1,
    // namely 1 - 2/32768, and draw 0 maps to -1.
    EXPECT_EQ(randomUnit(), 32767.0f / 32768.0f);
    crtSrand(top);
    EXPECT_EQ(randomSigned(), 1.0f - 2.0f / 32768.0f);

    crtSrand(7);
    float lowU = 1, highU = 0, lowS = 1, highS = -1;
    // Over 200000 draws from seed 7, the lowest and highest values must stay inside the half-open
    // ranges.
    for (int i = 0; i < 200000; ++i) {
        float u = randomUnit(), s = randomSigned();
        lowU = std::fmin(lowU, u), highU = std::fmax(highU, u);
        lowS = std::fmin(lowS, s), highS = std::fmax(highS, s);
    }
    EXPECT_GE(lowU, 0.0f);
    EXPECT_LT(highU, 1.0f);
    EXPECT_GE(lowS, -1.0f);
    EXPECT_LT(highS, 1.0f);
    EXPECT_LT(lowS, -0.99f); // the whole range is used, not half of it
    EXPECT_GT(highS, 0.99f);
}

// Reseeding replays the same draws, including when the two functions are interleaved.
TEST(Random, SameSeedSameSequence) {
    crtSrand(0);
    float a[4] = {randomUnit(), randomSigned(), randomUnit(), randomSigned()};
    crtSrand(0);
    float b[4] = {randomUnit(), randomSigned(), randomUnit(), randomSigned()};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i], b[i]);
}

TEST(Distance3, Values) {
    EXPECT_EQ(distance3(1.5f, -2.0f, 3.0f, 1.5f, -2.0f, 3.0f), 0.0f);
    EXPECT_EQ(distance3(0, 0, 0, 3, 4, 12), 13.0f);
    // Each axis differs by 2, so the distance is sqrt(4 + 4 + 4) = sqrt(12).
    EXPECT_EQ(distance3(-1, -1, -1, 1, 1, 1), static_cast<float>(std::sqrt(12.0)));
    // Large coordinates: no overflow of the squares in single precision.
    EXPECT_FLOAT_EQ(distance3(3e20f, 0, 0, -1e20f, 0, 0), 4e20f);
}

// Virtual time makes crtClock exact, so the readings are exact too.
TEST(FrameClock, TenthsOfSecondsSinceStartThenSinceReset) {
    platform::enableVirtualTime();
    EXPECT_EQ(frameClockRef, 0.0f);
    // 1.5 seconds reads as 15 tenths.
    platform::setVirtualTime(1.5);
    EXPECT_NEAR(elapsedFrameClock(), 15.0f, 1e-4f); // before any reset: since process start
    // The reset stores the current reading as the reference, and later readings count from it.
    resetFrameClock();
    EXPECT_NEAR(frameClockRef, 15.0f, 1e-4f);
    EXPECT_NEAR(elapsedFrameClock(), 0.0f, 1e-6f);
    platform::setVirtualTime(2.25);
    // 2.25 - 1.5 = 0.75 seconds, which is 7.5 tenths.
    EXPECT_NEAR(elapsedFrameClock(), 7.5f, 1e-4f);
    platform::setVirtualTime(2.2559); // milliseconds are truncated: 2255 ms
    // 2255 - 1500 = 755 milliseconds, which is 7.55 tenths.
    EXPECT_NEAR(elapsedFrameClock(), 7.55f, 1e-4f);
}

} // namespace
