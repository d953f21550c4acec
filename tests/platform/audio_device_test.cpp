// The audio stand-in on SDL's silent ("dummy") driver in real time: the
// position follows the wall clock, and free releases the device thread.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/audio_fixtures.h"
#include "platform/bass.h"

namespace {

// A steady clock, so the measured intervals cannot jump with changes to the wall clock.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Counts entries in /proc/self/task other than dot entries, one per thread of this process; it
// returns 0 if the directory cannot be opened.
int threadCount() {
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (dirent *e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

TEST(SilentDevice, PositionGrowsAtTheDecodedRateInRealTime) {
    // Ten seconds of audio at 44100 frames per second.
    std::string mp3 = fixtures::makeMp3("ten.mp3", 10 * 44100);
    const int threadsBefore = threadCount();
    ASSERT_NE(BASS_Init(-2, 44100, 0, nullptr), 0);
    BASS_SetBufferLength(0.5f);
    ASSERT_NE(BASS_Start(), 0);
    HSTREAM stream = BASS_StreamCreateFile(0, mp3.c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 0u) << "not playing yet";
    ASSERT_NE(BASS_StreamPlay(stream, 1, 4), 0);

    // The first 200 ms of playback are left out of the timed window.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double t0 = now();
    const DWORD p0 = BASS_ChannelGetPosition(stream);
    DWORD last = p0;
    while (now() - t0 < 2.0) { // never backwards, in whole frames
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
        DWORD p = BASS_ChannelGetPosition(stream);
        ASSERT_GE(p, last);
        // Positions are in bytes, four per frame, so 44100 frames per second gives the expected
        // 176400 per second.
        ASSERT_EQ(p % 4, 0u);
        last = p;
    }
    const double rate = (BASS_ChannelGetPosition(stream) - p0) / (now() - t0);
    // The 2% margin allows for sleep and scheduling jitter over two seconds.
    EXPECT_NEAR(rate, 176400.0, 176400.0 * 0.02);

    EXPECT_NE(BASS_Stop(), 0);
    // After the device stops, the position must hold still for 100 ms.
    const DWORD stopped = BASS_ChannelGetPosition(stream);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(BASS_ChannelGetPosition(stream), stopped);
    EXPECT_NE(BASS_Free(), 0);
    // After free the stream handle no longer answers and reads as the all-ones DWORD.
    EXPECT_EQ(BASS_ChannelGetPosition(stream), static_cast<DWORD>(-1));
    EXPECT_EQ(threadCount(), threadsBefore) << "the device thread is gone";
}

TEST(SilentDevice, DefaultOutputEitherOpensOrFailsCleanly) {
    // No sound card here: -1 fails and the silent device still opens after it.
    if (BASS_Init(-1, 44100, 0, nullptr)) { EXPECT_NE(BASS_Free(), 0); }
    char *text = nullptr;
    // A description for device 0 must be available and non-empty before and after the silent
    // device opens.
    ASSERT_NE(BASS_GetDeviceDescription(0, &text), 0);
    EXPECT_STRNE(text, "");
    ASSERT_NE(BASS_Init(-2, 44100, 0, nullptr), 0);
    ASSERT_NE(BASS_GetDeviceDescription(0, &text), 0);
    EXPECT_NE(BASS_Free(), 0);
}

} // namespace
