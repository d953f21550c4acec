// The audio stand-in: BASS 0.8's calls (platform/bass.h) answered by the
// mixer (platform/audio_mixer.h: channels, mixing, positions) and the output
// backends (platform/audio_output.h: where the mix goes), with libmpg123,
// libopenmpt and libsndfile decoding (platform/audio_source.h).
//
// Answers: everything in platform/bass.h. Leaves out: streams from memory or
// at a file offset, 3-D, effects, volume, recording.
//
// Devices. 0 and -2 are the silent device: the first available silent output
// (in virtual time the virtual device, else the paced silent device). -1 is
// the default device of the first sounding output that opens. 1.. are the
// devices of the first sounding output that lists any, listed once for the
// process. In virtual time there is no sounding output: -1 fails and 1.. are
// not listed. VELMORA_AUDIO_OUTPUT=NAME leaves only the sounding output NAME
// (pulse, sdl) to be tried and listed: for comparing outputs, and a way round
// one that misbehaves. BASS_SetBufferLength is recorded and has no other
// effect.
//
// Threads: the calls come from one thread; outputs pull from their own.
#include "platform/bass.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/audio_output.h"
#include "platform/audio_outputs.h"
#include "platform/audio_tools.h"
#include "platform/virtual_time.h"

using namespace platform::detail;

namespace platform::detail {
#define VELMORA_DECLARE_OUTPUT(name) extern const Output name##Output;
VELMORA_AUDIO_OUTPUTS(VELMORA_DECLARE_OUTPUT)

bool onlyOutput(const char *name) {
    const char *only = std::getenv("VELMORA_AUDIO_OUTPUT");
    return only && std::strcmp(only, name) == 0;
}
} // namespace platform::detail

namespace {

#define VELMORA_LIST_OUTPUT(name) &name##Output,
const Output *const kOutputs[] = {VELMORA_AUDIO_OUTPUTS(VELMORA_LIST_OUTPUT)};

constexpr DWORD kLoopFlag = 4;

struct Library {
    const Output *device = nullptr; // the open output; null when not started
    bool running = false;
    int rate = 44100;
    float bufferSeconds = 0.5f;
    std::deque<std::string> descriptions; // [0] the silent device, then the listed ones; texts stay put
    const Output *listed = nullptr;       // the output whose devices are 1..
    bool listDone = false;
};

Library &library() {
    static Library *l = new Library;
    return *l;
}

// A sounding output that may serve: available, and the one asked for if any.
bool mayServe(const Output *o) {
    const char *only = std::getenv("VELMORA_AUDIO_OUTPUT");
    return !o->silent && (!only || !*only || std::strcmp(only, o->name) == 0) && o->available();
}

void listDevices(Library &lib) {
    if (lib.descriptions.empty()) lib.descriptions.emplace_back("Silent (no sound output)");
    if (lib.listDone || platform::virtualTimeEnabled()) return;
    lib.listDone = true;
    for (const Output *o : kOutputs) {
        if (!mayServe(o)) continue;
        std::vector<std::string> names = o->devices();
        if (names.empty()) continue;
        lib.listed = o;
        for (std::string &name : names) lib.descriptions.push_back(std::move(name));
        return;
    }
}

// Opens `o`; false when it fails, with its error line in `error` (empty when
// it said so itself).
bool openOn(Library &lib, const Output *o, int index, DWORD freq, std::string &error) {
    mixer().reset(static_cast<int>(freq));
    if (!o->open(index, static_cast<int>(freq), error)) return false;
    lib.device = o;
    lib.running = true;
    lib.rate = static_cast<int>(freq);
    return true;
}

// Common checks of the three loaders; false (reported) when the call is refused.
bool loadAllowed(BOOL mem, const void *file, DWORD offset, DWORD length) {
    if (!library().device) reportAudio("load refused: the audio library is not started");
    else if (mem) reportAudio("load refused: playing from memory is not supported");
    else if (!file) reportAudio("load refused: no file name");
    else if (offset || length) reportAudio("load refused: file offsets are not supported");
    else return true;
    return false;
}

} // namespace

DWORD BASS_GetVersion() { return 0x80000; }

BOOL BASS_Init(int device, DWORD freq, DWORD, HWND) {
    Library &lib = library();
    if (lib.descriptions.empty()) lib.descriptions.emplace_back("Silent (no sound output)");
    if (lib.device) {
        reportAudio("already started");
        return 0;
    }
    if (freq < 8000 || freq > 192000) {
        reportAudio("unsupported output rate " + std::to_string(freq) + " Hz");
        return 0;
    }
    if (device == -2 || device == 0) {
        std::string error;
        for (const Output *o : kOutputs)
            if (o->silent && o->available()) return openOn(lib, o, -1, freq, error);
        return 0;
    }
    if (platform::virtualTimeEnabled()) return 0; // no sounding output in virtual time
    if (device == -1) {
        // The first failure is the one said: the outputs come in the order of
        // preference, and a later one failing too adds nothing the user can
        // act on (the sound server's error, not SDL's missing sound card);
        // an output that said its failure itself was that first one.
        std::string first;
        const int said = audioLinesSaid();
        for (const Output *o : kOutputs) {
            std::string error;
            if (!mayServe(o)) continue;
            if (openOn(lib, o, -1, freq, error)) return 1;
            if (first.empty() && !error.empty()) first = error;
        }
        if (!first.empty() && audioLinesSaid() == said) reportAudio(first);
        return 0;
    }
    listDevices(lib);
    if (device < 1 || !lib.listed || static_cast<size_t>(device) >= lib.descriptions.size()) {
        reportAudio("no output device " + std::to_string(device));
        return 0;
    }
    std::string error;
    if (openOn(lib, lib.listed, device - 1, freq, error)) return 1;
    if (!error.empty()) reportAudio(error);
    return 0;
}

float BASS_SetBufferLength(float seconds) {
    Library &lib = library();
    lib.bufferSeconds = std::clamp(seconds, 0.01f, 5.0f);
    return lib.bufferSeconds;
}

BOOL BASS_Start() {
    Library &lib = library();
    if (!lib.device) return 0;
    if (!lib.running) {
        lib.device->pause(false);
        mixer().setRunning(true);
    }
    lib.running = true;
    return 1;
}

BOOL BASS_GetDeviceDescription(int devnum, char **desc) {
    Library &lib = library();
    if (lib.descriptions.empty()) lib.descriptions.emplace_back("Silent (no sound output)");
    if (devnum >= 1) listDevices(lib);
    if (devnum < 0 || static_cast<size_t>(devnum) >= lib.descriptions.size() || !desc) return 0;
    *desc = const_cast<char *>(lib.descriptions[static_cast<size_t>(devnum)].c_str());
    return 1;
}

void BASS_GetInfo(BASS_INFO *info) {
    Library &lib = library();
    if (!info || !lib.device) return;
    DWORD size = info->size;
    std::memset(info, 0, sizeof *info);
    info->size = size;
    info->minrate = info->maxrate = static_cast<DWORD>(lib.rate);
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void *file, DWORD offset, DWORD length, DWORD) {
    if (!loadAllowed(mem, file, offset, length)) return 0;
    AudioSource source;
    std::string error;
    if (!openMp3(static_cast<const char *>(file), library().rate, source, error)) {
        reportAudio(error);
        return 0;
    }
    return mixer().addChannel(ChannelKind::stream, std::move(source));
}

HMUSIC BASS_MusicLoad(BOOL mem, const void *file, DWORD offset, DWORD length, DWORD) {
    if (!loadAllowed(mem, file, offset, length)) return 0;
    AudioSource source;
    std::string error;
    if (!openModule(static_cast<const char *>(file), library().rate, source, error)) {
        reportAudio(error);
        return 0;
    }
    return mixer().addChannel(ChannelKind::music, std::move(source));
}

HSAMPLE BASS_SampleLoad(BOOL mem, const void *file, DWORD offset, DWORD length, DWORD max, DWORD) {
    if (!loadAllowed(mem, file, offset, length)) return 0;
    std::shared_ptr<const SampleData> data;
    std::string error;
    if (!loadWavSample(static_cast<const char *>(file), library().rate, data, error)) {
        reportAudio(error);
        return 0;
    }
    return mixer().addSample(std::move(data), max);
}

BOOL BASS_StreamPlay(HSTREAM handle, BOOL flush, DWORD flags) {
    return mixer().play(handle, ChannelKind::stream, flush != 0, (flags & kLoopFlag) != 0) ? 1 : 0;
}

BOOL BASS_MusicPlay(HMUSIC handle) { return mixer().play(handle, ChannelKind::music, false, false) ? 1 : 0; }

HCHANNEL BASS_SamplePlay(HSAMPLE handle) { return mixer().playSample(handle); }

DWORD BASS_ChannelGetPosition(DWORD handle) { return mixer().position(handle); }

BOOL BASS_Stop() {
    Library &lib = library();
    if (!lib.device) return 0;
    lib.device->pause(true);
    mixer().setRunning(false);
    lib.running = false;
    return 1;
}

BOOL BASS_Free() {
    Library &lib = library();
    const bool wasOpen = lib.device != nullptr;
    if (lib.device) lib.device->close();
    lib.device = nullptr;
    lib.running = false;
    mixer().clear();
    return wasOpen ? 1 : 0;
}

namespace platform {

bool setChannelPosition(DWORD handle, DWORD bytes) { return mixer().setPosition(handle, bytes); }

int64_t channelLength(DWORD handle) { return mixer().length(handle); }

bool channelPlaying(DWORD handle) { return mixer().playing(handle); }

void setAudioTap(AudioTap tap, void *user) { mixer().setTap(tap, user); }

} // namespace platform
