// Output "virtualTime": the silent device in virtual time
// (platform/virtual_time.h). Plays nothing and has no thread: when the
// virtual clock moves to t it consumes exactly round(rate x t) frames since it
// opened, mixed in steps of 1024 frames, every frame counting as heard once
// mixed.
//
// Implements: pause (virtual time passing while paused is skipped, not
// consumed later). Leaves out: devices (it is device 0 and -2; in virtual time
// there is no sounding output at all) and real time. No library underneath.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/audio_internal.h"
#include "platform/audio_mixer.h"
#include "platform/audio_output.h"
#include "platform/virtual_time.h"

namespace platform::detail {

namespace {

constexpr int kStepFrames = 1024;

struct VirtualState {
    bool running = false;
    int rate = 44100;
    double openedAt = 0; // virtual time at opening
    int64_t frames = 0;  // frames consumed since then
    std::vector<int16_t> out;
};

VirtualState &device() {
    static VirtualState s;
    return s;
}

void advance(double seconds) {
    VirtualState &d = device();
    int64_t target = std::llround(d.rate * seconds) - std::llround(d.rate * d.openedAt);
    if (!d.running) {
        d.frames = std::max(d.frames, target);
        return;
    }
    while (d.frames < target) {
        int n = static_cast<int>(std::min<int64_t>(kStepFrames, target - d.frames));
        mixer().mix(d.out.data(), n, kHeardAtOnce);
        d.frames += n;
    }
}

bool available() { return virtualTimeEnabled(); }

std::vector<std::string> devices() { return {}; }

bool open(int, int rate, std::string &) {
    VirtualState &d = device();
    d = VirtualState{};
    d.running = true;
    d.rate = rate;
    d.openedAt = virtualTime();
    d.out.assign(kStepFrames * 2, 0);
    setVirtualTimeListener(advance);
    return true;
}

void pause(bool paused) { device().running = !paused; }

void close() {
    setVirtualTimeListener(nullptr);
    device().running = false;
}

} // namespace

extern const Output virtualTimeOutput{"virtualTime", true, available, devices, open, pause, close};

} // namespace platform::detail
