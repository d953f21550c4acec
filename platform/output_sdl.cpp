// Output "sdl": SDL2's default audio driver (ALSA, PulseAudio or PipeWire,
// whichever SDL finds first) and the devices it lists.
//
// Implements: the device list by SDL's names, opening the default device or
// one by name, 1024-frame buffers pulled by SDL's audio thread, pause.
// Leaves out: latency compensation (SDL 2.26 does not tell how long its
// buffers take to be heard, so a mix counts as heard from the moment SDL
// takes it); other drivers than SDL's default (the silent output is not SDL);
// devices that appear after the first listing.
#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstdlib>

#include "platform/audio_mixer.h"
#include "platform/audio_output.h"
#include "platform/virtual_time.h"

namespace platform::detail {

namespace {

constexpr int kBufferFrames = 1024;

struct SdlState {
    bool driverUp = false;
    SDL_AudioDeviceID id = 0;
    bool exitHookSet = false;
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

bool driverUp() {
    SdlState &s = sdl();
    if (s.driverUp) return true;
    quietenAlsa();
    if (SDL_AudioInit(nullptr) != 0) return false;
    s.driverUp = true;
    return true;
}

void callback(void *, Uint8 *stream, int len) {
    mixer().mix(reinterpret_cast<int16_t *>(stream), len / 4, audioClock());
}

// The process may end (the show's exit) with the device open: close it first.
void closeAtExit() {
    SdlState &s = sdl();
    if (s.id) SDL_CloseAudioDevice(s.id);
    s.id = 0;
}

bool available() { return !virtualTimeEnabled(); }

std::vector<std::string> devices() {
    std::vector<std::string> names;
    if (!driverUp()) return names;
    int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i)
        if (const char *name = SDL_GetAudioDeviceName(i, 0)) names.emplace_back(name);
    return names;
}

bool open(int index, int rate, std::string &error) {
    SdlState &s = sdl();
    std::string name;
    if (index >= 0) {
        std::vector<std::string> names = devices();
        if (static_cast<size_t>(index) >= names.size()) {
            error = "no output device " + std::to_string(index + 1);
            return false;
        }
        name = names[static_cast<size_t>(index)];
    }
    if (!driverUp()) {
        error = std::string("cannot start the default audio driver: ") + SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kBufferFrames;
    want.callback = callback;
    s.id = SDL_OpenAudioDevice(index >= 0 ? name.c_str() : nullptr, 0, &want, &have, 0);
    if (s.id == 0) {
        error = "cannot open " + (index >= 0 ? name : std::string("the default output")) + ": " + SDL_GetError();
        return false;
    }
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
    if (s.id) SDL_CloseAudioDevice(s.id); // joins SDL's audio thread
    s.id = 0;
    if (s.driverUp) SDL_AudioQuit();
    s.driverUp = false;
}

} // namespace

extern const Output sdlOutput{"sdl", false, available, devices, open, pause, close};

} // namespace platform::detail
