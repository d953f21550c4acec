// Output "silent": plays nothing, and consumes the music in real time by the
// monotonic clock, so positions advance as if the music were heard. It serves
// when there is no sound card, and in tests.
//
// Implements: a thread of its own that wakes every 1024 frames' time and
// mixes whatever the clock says is due by the end of the next 2048 frames,
// however late or early it woke (a sleeping thread falls behind on a busy
// machine: SDL's "dummy" driver, which paces by sleeping alone, ran 4.7 %
// slow with a load of 8 on 2 cores); pause (the clock holds while paused).
// The position never runs past what was mixed, so a wake-up later than the
// mix ahead holds it: the thread asks for real-time scheduling where allowed
// (as the pulse output's does), and mixes a buffer more than one period ahead
// (46 ms: the music starts up to that much after it is played, unheard).
// Leaves out: devices (it is device 0 and -2), virtual time (the virtualTime
// output serves then). No library underneath: the C++ thread library.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/audio_mixer.h"
#include "platform/audio_output.h"
#include "platform/virtual_time.h"

namespace platform::detail {

namespace {

constexpr int kBufferFrames = 1024;
constexpr int kAheadFrames = 2 * kBufferFrames; // mixed ahead of the clock

struct SilentState {
    std::mutex lock;
    std::condition_variable wake;
    std::thread thread;
    bool quit = false;
    bool paused = false;
    int rate = 44100;
    double start = 0;   // clock time of frame 0
    int64_t frames = 0; // frames consumed since `start`
    std::vector<int16_t> out;
    bool exitHookSet = false;
};

SilentState &silent() {
    static SilentState *s = new SilentState; // never destroyed: read at exit
    return *s;
}

// One wake-up (lock held): consume what is due kAheadFrames from now.
void consume(SilentState &s) {
    const double now = audioClock();
    const double dueAt = s.start + static_cast<double>(s.frames) / s.rate; // when this batch is heard
    const int64_t due = std::llround((now - s.start) * s.rate) + kAheadFrames - s.frames;
    for (int64_t done = 0; done < due;) {
        int n = static_cast<int>(std::min<int64_t>(kBufferFrames, due - done));
        mixer().mix(s.out.data(), n, dueAt + static_cast<double>(done) / s.rate);
        done += n;
    }
    s.frames += std::max<int64_t>(0, due);
}

void run() {
    SilentState &s = silent();
    sched_param param{};
    param.sched_priority = 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param); // where not allowed, it stays as it is
    const auto period = std::chrono::microseconds(1000000LL * kBufferFrames / s.rate);
    std::unique_lock<std::mutex> lock(s.lock);
    while (!s.quit) {
        if (s.paused) {
            s.wake.wait(lock);
            continue;
        }
        consume(s);
        s.wake.wait_for(lock, period, [&s] { return s.quit; });
    }
}

void close() {
    SilentState &s = silent();
    if (!s.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.quit = true;
    }
    s.wake.notify_all();
    s.thread.join();
}

bool available() { return !virtualTimeEnabled(); }

std::vector<std::string> devices() { return {}; }

bool open(int, int rate, std::string &) {
    SilentState &s = silent();
    s.quit = s.paused = false;
    s.rate = rate;
    s.start = audioClock();
    s.frames = 0;
    s.out.assign(kBufferFrames * 2, 0);
    s.thread = std::thread(run);
    if (!s.exitHookSet) std::atexit(close); // the process may end with the device open
    s.exitHookSet = true;
    return true;
}

void pause(bool paused) {
    SilentState &s = silent();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.paused && !paused) s.start = audioClock() - static_cast<double>(s.frames) / s.rate;
        s.paused = paused;
    }
    s.wake.notify_all();
}

} // namespace

extern const Output silentOutput{"silent", true, available, devices, open, pause, close};

} // namespace platform::detail
