// Output "waveout": Windows' waveOut interface (winmm), the devices it lists
// and its wave mapper as the default.
//
// Why waveOut and not WASAPI: it takes 16-bit stereo PCM at 44,100 Hz as the
// mixer makes it on every Windows since 95 (WASAPI's shared mode takes the
// mix format, float32 at the mixer's rate on the test machines, so it would
// need a converter and COM set-up), it tells the position being played
// (waveOutGetPosition), which is all latency compensation needs, and the
// whole backend is a queue of buffers and one thread. Its own latency (the
// system's mixer, some tens of milliseconds) is inside the position it
// reports, so it is compensated with the rest.
//
// Implements: the device list by waveOut's names (device -1 is the wave
// mapper, the user's default); ten 50 ms buffers (half a second ahead, as
// the sound-server output holds) refilled by a thread of its own as the
// device returns them; latency compensation: each buffer is heard once the
// device has played everything queued before it (written minus played, from
// waveOutGetPosition), which is the heardAt the mixer is told; pause by
// waveOutPause. Faults: no devices: opening says so in one line (the silent
// output serves); a device that goes away while playing (a write fails, or its
// position stands still for three seconds while not paused) hands over to
// the silent output with one line, so the position goes on in real time.
// Leaves out: devices that appear after the first listing, volume,
// reopening a device that comes back.
#include "platform/win_types.h" // windows.h, before the multimedia API
#include <mmsystem.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/audio_output.h"
#include "platform/virtual_time.h"

namespace platform::detail {

extern const Output silentOutput;

namespace {

constexpr int kBuffers = 10;
constexpr int kBufferFrames = 2205;      // 50 ms at 44,100 Hz
constexpr double kStalledSeconds = 3.0;  // no progress for this long: the device is gone
constexpr DWORD kWaitMs = 20;

struct WaveOutState {
    HWAVEOUT device = nullptr;
    HANDLE event = nullptr;
    std::thread thread;
    std::atomic<bool> quit{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> failedOver{false};
    std::mutex deviceLock; // the device calls of the program's thread against the refilling thread
    int rate = 44100;
    WAVEHDR headers[kBuffers]{};
    std::vector<int16_t> data;
    uint64_t written = 0; // frames handed to the device
    bool exitHookSet = false;
};

WaveOutState &waveOut() {
    static WaveOutState *s = new WaveOutState; // never destroyed: read at exit
    return *s;
}

std::string errorText(MMRESULT r) {
    char text[MAXERRORLENGTH] = {};
    if (waveOutGetErrorTextA(r, text, sizeof text) != MMSYSERR_NOERROR) return "waveOut error " + std::to_string(r);
    return text;
}

// Frames the device has played (waveOutGetPosition's sample count grows from
// the open; it wraps at 2^32 frames, 27 hours). False when the device fails.
bool playedFrames(WaveOutState &s, uint64_t &played) {
    MMTIME t{};
    t.wType = TIME_SAMPLES;
    if (waveOutGetPosition(s.device, &t, sizeof t) != MMSYSERR_NOERROR || t.wType != TIME_SAMPLES) return false;
    played = t.u.sample;
    return true;
}

void failOver(WaveOutState &s, const std::string &why) {
    s.failedOver = true;
    std::string error;
    silentOutput.open(-1, s.rate, error);
    reportAudio("the sound device went away (" + why + "); the music goes on without sound");
}

void run() {
    WaveOutState &s = waveOut();
    int next = 0;
    uint64_t lastPlayed = 0;
    auto lastMove = std::chrono::steady_clock::now();
    while (!s.quit) {
        std::string gone;
        {
            std::lock_guard<std::mutex> guard(s.deviceLock);
            uint64_t played = 0;
            if (!playedFrames(s, played)) gone = "its position cannot be read";
            const auto now = std::chrono::steady_clock::now();
            if (played != lastPlayed || s.paused || s.written == 0) {
                lastPlayed = played;
                lastMove = now;
            } else if (std::chrono::duration<double>(now - lastMove).count() > kStalledSeconds &&
                       s.written > played) {
                gone = "it stopped playing";
            }
            while (gone.empty() && !s.paused && !(s.headers[next].dwFlags & WHDR_INQUEUE)) {
                WAVEHDR &h = s.headers[next];
                const uint64_t ahead = s.written > played ? s.written - played : 0;
                const double heardAt = audioClock() + static_cast<double>(ahead) / s.rate;
                mixer().mix(reinterpret_cast<int16_t *>(h.lpData), kBufferFrames, heardAt);
                h.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
                const MMRESULT r = waveOutWrite(s.device, &h, sizeof h);
                if (r != MMSYSERR_NOERROR) {
                    gone = errorText(r);
                    break;
                }
                s.written += kBufferFrames;
                next = (next + 1) % kBuffers;
            }
        }
        if (!gone.empty()) {
            failOver(s, gone);
            return;
        }
        WaitForSingleObject(s.event, kWaitMs);
    }
}

void close() {
    WaveOutState &s = waveOut();
    if (s.thread.joinable()) {
        s.quit = true;
        SetEvent(s.event);
        s.thread.join();
    }
    if (s.failedOver) {
        silentOutput.close();
        // A device that went away is not called again: resetting it waits
        // on a driver that no longer answers (Wine's, for seconds).
        s.device = nullptr;
    }
    s.failedOver = false;
    if (s.device) {
        waveOutReset(s.device); // returns every queued buffer
        for (WAVEHDR &h : s.headers)
            if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(s.device, &h, sizeof h);
        waveOutClose(s.device);
        s.device = nullptr;
    }
    if (s.event) CloseHandle(s.event);
    s.event = nullptr;
}

void closeAtExit() {
    if (waveOut().device) close();
}

// Available whenever the system's sound is (no devices: opening fails with a
// line saying so, and the silent output plays).
bool available() { return !virtualTimeEnabled(); }

std::vector<std::string> devices() {
    std::vector<std::string> names;
    const UINT n = waveOutGetNumDevs();
    for (UINT i = 0; i < n; ++i) {
        WAVEOUTCAPSA caps{};
        if (waveOutGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR) names.emplace_back(caps.szPname);
        else names.emplace_back("waveOut device " + std::to_string(i + 1));
    }
    return names;
}

bool open(int index, int rate, std::string &error) {
    WaveOutState &s = waveOut();
    const UINT id = index < 0 ? WAVE_MAPPER : static_cast<UINT>(index);
    const std::string what = index < 0 ? std::string("the default output") : "output device " + std::to_string(index + 1);
    if (waveOutGetNumDevs() == 0) {
        error = "cannot open " + what + ": no sound device";
        return false;
    }
    if (index >= 0 && static_cast<UINT>(index) >= waveOutGetNumDevs()) {
        error = "no " + what;
        return false;
    }
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = static_cast<DWORD>(rate) * 4;
    s.event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!s.event) {
        error = "cannot open " + what + ": no event for the device";
        return false;
    }
    MMRESULT r = waveOutOpen(&s.device, id, &format, reinterpret_cast<DWORD_PTR>(s.event), 0, CALLBACK_EVENT);
    if (r != MMSYSERR_NOERROR) {
        s.device = nullptr;
        close();
        error = "cannot open " + what + ": " + errorText(r);
        return false;
    }
    s.rate = rate;
    s.written = 0;
    s.quit = s.paused = s.failedOver = false;
    s.data.assign(static_cast<size_t>(kBuffers) * kBufferFrames * 2, 0);
    for (int i = 0; i < kBuffers; ++i) {
        WAVEHDR &h = s.headers[i];
        h = WAVEHDR{};
        h.lpData = reinterpret_cast<LPSTR>(s.data.data() + static_cast<size_t>(i) * kBufferFrames * 2);
        h.dwBufferLength = kBufferFrames * 4;
        r = waveOutPrepareHeader(s.device, &h, sizeof h);
        if (r != MMSYSERR_NOERROR) {
            close();
            error = "cannot open " + what + ": " + errorText(r);
            return false;
        }
    }
    if (!s.exitHookSet) std::atexit(closeAtExit); // the process may end with the device open
    s.exitHookSet = true;
    s.thread = std::thread(run);
    return true;
}

void pause(bool paused) {
    WaveOutState &s = waveOut();
    if (s.failedOver) {
        silentOutput.pause(paused);
        return;
    }
    std::lock_guard<std::mutex> guard(s.deviceLock);
    if (!s.device) return;
    s.paused = paused;
    if (paused) waveOutPause(s.device);
    else waveOutRestart(s.device);
    SetEvent(s.event);
}

} // namespace

extern const Output waveOutOutput{"waveout", false, available, devices, open, pause, close};

} // namespace platform::detail
