// The C run-time and Windows stand-ins: a wall clock that runs while the
// process sleeps, the 15-bit generator, the tick count.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/crt.h"
#include "platform/win32.h"

namespace {

TEST(CrtClock, CountsWallMillisecondsSinceProcessStartWhileSleeping) {
    const long first = crtClock();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 60000) << "measured from this process's start";
    const DWORD tick0 = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // no processor time used
    const long slept = crtClock() - first;
    EXPECT_GE(slept, 295);
    EXPECT_LT(slept, 1000);
    const DWORD ticks = GetTickCount() - tick0;
    EXPECT_GE(ticks, 295u);
    EXPECT_LT(ticks, 1000u);
}

TEST(CrtRand, FifteenBitsAndReseedable) {
    // The sequence of the reference platform's run-time library for seed 1,
    // which is also where a process starts.
    const int seed1[] = {41, 18467, 6334, 26500, 19169};
    crtSrand(1);
    for (int v : seed1) EXPECT_EQ(crtRand(), v);
    int low = kCrtRandMax, high = 0;
    for (int i = 0; i < 100000; ++i) {
        int v = crtRand();
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, kCrtRandMax);
    crtSrand(0);
    int a = crtRand(), b = crtRand();
    crtSrand(0);
    EXPECT_EQ(crtRand(), a);
    EXPECT_EQ(crtRand(), b);
}

TEST(Win32, NoForegroundWindow) { EXPECT_EQ(GetForegroundWindow(), nullptr); }

} // namespace
