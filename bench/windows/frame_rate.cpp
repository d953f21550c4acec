// frame_rate [FRAMES [SECONDS...]]: frames per second of the show at music
// positions, built for Linux and for Windows from this one file, so that the
// Windows program under Wine and the native program are measured alike
// (bench_windows.sh runs both in one run). Run in the show's data folder.
//
// As bench/show's show_fps: the real start-up and display callback in
// virtual time, the music position pinned before every frame, the virtual
// clock advanced by each frame's measured duration (so frameStep is what the
// show would see at this rate), ten frames to settle, then the median of
// FRAMES. Also the start-up: the process's age (crtClock, which counts from
// the process's creation on both platforms) when the first frame is drawn.
#include <GL/freeglut.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/bass.h"
#include "platform/crt.h"
#include "platform/virtual_time.h"
#include "shell/Shell.h"
#include "timeline/FrameDriver.h"
#include "timeline/Show.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double virtualNow = 0;

// One frame at the pinned position; its wall duration.
double frameAt(int32_t pos) {
    platform::setChannelPosition(musicPlayer.channel, static_cast<DWORD>(pos));
    const Clock::time_point start = Clock::now();
    onDisplay();
    glFinish();
    const double duration = std::chrono::duration<double>(Clock::now() - start).count();
    virtualNow += duration;
    platform::setVirtualTime(virtualNow);
    return duration;
}

} // namespace

int main(int argc, char **argv) {
    // The process's age at main, before virtual time stops the clock.
    const long atMain = crtClock();
    const Clock::time_point mainStart = Clock::now();
    const int frames = argc > 1 ? std::atoi(argv[1]) : 100;
    std::vector<double> at;
    for (int i = 2; i < argc; ++i) at.push_back(std::atof(argv[i]));
    if (at.empty()) at = {1, 25, 40, 65, 95, 105}; // show_fps's positions
    platform::enableVirtualTime();
    char name[] = "frame_rate";
    char *args[] = {name, nullptr};
    startUp(1, args);
    onReshape(640, 480);
    frameAt(0);
    const double firstFrame = atMain / 1000.0 + std::chrono::duration<double>(Clock::now() - mainStart).count();
    std::printf("start-up to the first frame: %.2f s (%.2f s of it before main)\n", firstFrame, atMain / 1000.0);
    std::fflush(stdout);
    for (double seconds : at) {
        const int32_t pos = static_cast<int32_t>(seconds * 176400) & ~3;
        std::vector<double> durations;
        for (int f = -10; f < frames; ++f) {
            const double d = frameAt(pos);
            if (f >= 0) durations.push_back(d);
        }
        std::printf("at %g s: %.1f frames/s\n", seconds, 1.0 / median(durations));
        std::fflush(stdout);
    }
    std::fflush(stdout);
    std::_Exit(0); // the show's tear-down is not measured
}
