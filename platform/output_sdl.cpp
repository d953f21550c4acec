// Output "sdl": SDL2's first audio driver that starts (ALSA or PipeWire, in
// SDL's order) and the devices it lists.
//
// Implements: the device list by SDL's names, opening the default device or
// one by name, 1024-frame buffers pulled by SDL's audio thread, pause.
// Leaves out: latency compensation (SDL 2.26 does not tell how long its
// buffers take to be heard, so a mix counts as heard from the moment SDL
// takes it); SDL's "dummy" and "disk" drivers (the silent output serves);
// SDL's PulseAudio driver, which is left to the pulse output (below);
// devices that appear after the first listing.
//
// SDL's PulseAudio driver reaches the same servers as the pulse output, which
// is tried first: on a server that fails the pulse output it fails too, or
// waits another second (a server that does not answer), or ends the process
// (a server that drops the connection while SDL starts: SDL 2.26's hot-plug
// thread passes libpulse the null operation of a dead connection, and
// libpulse aborts on its assertion). So SDL tries its other drivers only,
// unless VELMORA_AUDIO_OUTPUT=sdl (SDL alone, for comparing outputs) or
// SDL_AUDIODRIVER (the user's own choice) says otherwise.
//
// Faults: SDL's PulseAudio and PipeWire drivers wait for their server without
// a time limit, so a server that accepts the connection and never answers (a
// stopped one) would hold start-up for ever. Every call that may reach a
// server (starting the driver, listing, opening) therefore runs on a thread of
// its own and is given up after a second: the output then fails (one line for
// the process, reportUnanswered) and is not used again by the process (SDL cannot be interrupted, and its
// state is the stuck call's); the stuck thread is left to finish, if ever, and
// then closes what it opened.
#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/audio_mixer.h"
#include "platform/audio_output.h"
#include "platform/virtual_time.h"

namespace platform::detail {

namespace {

constexpr int kBufferFrames = 1024;
constexpr auto kAnswerTime = std::chrono::seconds(1); // how long SDL may take to reach its server

struct SdlState {
    bool driverUp = false;
    SDL_AudioDeviceID id = 0;
    bool exitHookSet = false;
    bool stuck = false; // a call did not return in time: SDL is not called again
};

SdlState &sdl() {
    static SdlState *s = new SdlState; // never destroyed: read at exit
    return *s;
}

// ALSA reports a missing sound card on stderr with a page of its own lines;
// the stand-in says it in one. Its error handler is variadic, so it is set
// through the loaded library (the one SDL loads too), with no link to it.
void alsaQuiet(const char *, int, const char *, int, const char *, ...) {}

void quietenAlsa() {
    static bool done = false;
    if (done) return;
    done = true;
    void *alsa = dlopen("libasound.so.2", RTLD_LAZY);
    if (!alsa) return;
    typedef void (*Handler)(const char *, int, const char *, int, const char *, ...);
    typedef int (*SetHandler)(Handler);
    auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) set(alsaQuiet); // the library stays loaded for the process
}

// What a call on SDL's side brings back.
struct Answer {
    bool driverUp = false; // SDL's audio driver is started
    std::vector<std::string> names;
    SDL_AudioDeviceID id = 0;
    std::string error;
};

// Runs `work` (SDL calls only: it must not touch SdlState) on a thread of its
// own; false when it has not returned within kAnswerTime. A call given up on
// closes the device it opens if it ever returns.
bool answered(std::function<Answer()> work, Answer &answer) {
    struct Call {
        std::mutex lock;
        std::condition_variable finished;
        bool done = false, givenUp = false;
        Answer answer;
    };
    auto call = std::make_shared<Call>();
    std::thread([call, work = std::move(work)] {
        // SDL keeps its error text per thread; this thread's goes with it.
        struct TlsCleanup {
            ~TlsCleanup() { SDL_TLSCleanup(); }
        } tlsCleanup;
        Answer a = work();
        std::lock_guard<std::mutex> guard(call->lock);
        if (call->givenUp) {
            if (a.id) SDL_CloseAudioDevice(a.id);
            return;
        }
        call->answer = std::move(a);
        call->done = true;
        call->finished.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(call->lock);
    if (!call->finished.wait_for(lock, kAnswerTime, [&call] { return call->done; })) {
        call->givenUp = true;
        sdl().stuck = true;
        return false;
    }
    answer = std::move(call->answer);
    if (answer.driverUp) sdl().driverUp = true;
    return true;
}

// Starts SDL's audio: its first driver in its order that starts, leaving out
// the PulseAudio driver unless SDL serves alone or the user chose SDL's
// drivers (SDL_AUDIODRIVER); false with the last driver's error.
bool initAudio(bool alone, std::string &error) {
    const char *chosen = std::getenv("SDL_AUDIODRIVER");
    if (alone || (chosen && *chosen)) {
        if (SDL_AudioInit(nullptr) == 0) return true;
        error = SDL_GetError();
        return false;
    }
    error = "no audio driver but PulseAudio's";
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        const std::string name = SDL_GetAudioDriver(i);
        if (name == "pulseaudio" || name == "dummy" || name == "disk") continue;
        if (SDL_AudioInit(name.c_str()) == 0) return true;
        error = SDL_GetError();
    }
    return false;
}

// Starts SDL's audio unless `up` (on the calling thread).
bool startDriver(bool up, Answer &a) {
    if (!up) {
        quietenAlsa();
        std::string why;
        if (!initAudio(onlyOutput("sdl"), why)) {
            a.error = "cannot start an audio driver: " + why;
            return false;
        }
    }
    a.driverUp = true;
    return true;
}

std::vector<std::string> listOn(bool up, Answer &a) {
    std::vector<std::string> names;
    if (!startDriver(up, a)) return names;
    int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i)
        if (const char *name = SDL_GetAudioDeviceName(i, 0)) names.emplace_back(name);
    return names;
}

void callback(void *, Uint8 *stream, int len) {
    mixer().mix(reinterpret_cast<int16_t *>(stream), len / 4, audioClock());
}

// The process may end (the show's exit) with the device open: close it first.
void closeAtExit() {
    SdlState &s = sdl();
    if (s.id && !s.stuck) SDL_CloseAudioDevice(s.id);
    s.id = 0;
}

bool available() { return !virtualTimeEnabled() && !sdl().stuck; }

std::vector<std::string> devices() {
    Answer a;
    if (sdl().stuck) return {};
    if (!answered(
            [up = sdl().driverUp] {
                Answer r;
                r.names = listOn(up, r);
                return r;
            },
            a))
        reportUnanswered("sdl");
    return a.names;
}

// Opens device `index` of SDL's list (-1: its default), on the calling thread.
Answer openOn(bool up, int index, int rate) {
    Answer a;
    std::string name;
    if (index >= 0) {
        std::vector<std::string> names = listOn(up, a);
        if (static_cast<size_t>(index) >= names.size()) {
            if (a.error.empty()) a.error = "no output device " + std::to_string(index + 1);
            return a;
        }
        name = names[static_cast<size_t>(index)];
    } else if (!startDriver(up, a)) {
        return a;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kBufferFrames;
    want.callback = callback;
    a.id = SDL_OpenAudioDevice(index >= 0 ? name.c_str() : nullptr, 0, &want, &have, 0);
    if (a.id == 0)
        a.error = "cannot open " + (index >= 0 ? name : std::string("the default output")) + ": " + SDL_GetError();
    return a;
}

bool open(int index, int rate, std::string &error) {
    SdlState &s = sdl();
    Answer a;
    if (s.stuck) return false; // (said when it stuck)
    if (!answered([up = s.driverUp, index, rate] { return openOn(up, index, rate); }, a)) {
        reportUnanswered("sdl");
        return false;
    }
    if (!a.id) {
        error = a.error;
        return false;
    }
    s.id = a.id;
    if (!s.exitHookSet) std::atexit(closeAtExit);
    s.exitHookSet = true;
    SDL_PauseAudioDevice(s.id, 0);
    return true;
}

void pause(bool paused) {
    if (sdl().id) SDL_PauseAudioDevice(sdl().id, paused ? 1 : 0);
}

void close() {
    SdlState &s = sdl();
    if (s.stuck) return;                  // SDL belongs to the call that did not return
    if (s.id) SDL_CloseAudioDevice(s.id); // joins SDL's audio thread
    s.id = 0;
    if (s.driverUp) SDL_AudioQuit();
    s.driverUp = false;
}

} // namespace

extern const Output sdlOutput{"sdl", false, available, devices, open, pause, close};

} // namespace platform::detail
