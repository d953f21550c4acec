// The audio stand-in: BASS 0.8's calls answered over SDL2 (output), libmpg123
// (MP3 streams), libopenmpt (tracker modules) and libsndfile (WAV samples).
//
// Answers: everything in platform/bass.h. Leaves out: streams from memory or
// at a file offset, 3-D, effects, volume, recording.
//
// Devices. -1 opens SDL's default driver and device; -2 (and 0) the silent
// device: SDL's "dummy" driver, which plays nothing but consumes audio in real
// time, so positions advance as if the music were heard; 1.. the devices that
// SDL's default driver lists. In virtual time (platform/virtual_time.h) -1
// fails and the silent device has no thread: it consumes exactly the frames
// of the virtual time that passes. Every device mixes through mixLocked(), so
// what a test sees on the silent device is what a listener gets.
//
// The clock. A channel's position is the bytes of 16-bit stereo at the device
// rate that the device has consumed from it. On a threaded device it is
// interpolated within the buffer being played (wall time since the buffer was
// handed over, at most the buffer's length), so it grows smoothly rather than
// in buffer-sized steps; it never goes backwards. The device buffer is 1024
// frames; BASS_SetBufferLength is recorded and has no other effect.
//
// Ends. A stream played with flag 4 loops and its position keeps growing; any
// other channel stops at the end of its data and its position stays there.
//
// VELMORA_START_AT=SECONDS (a rehearsal aid): every channel that starts
// playing from its beginning starts at SECONDS into its data instead, its
// position reading SECONDS x rate x 4 bytes (whole frames).
//
// Threads: the calls come from one thread; the device thread only runs the
// mix. One mutex guards the channel table; SDL is never called with it held.
#include "platform/bass.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio_internal.h"
#include "platform/audio_source.h"
#include "platform/audio_tools.h"
#include "platform/virtual_time.h"

using platform::detail::AudioSource;
using platform::detail::SampleData;

namespace {

constexpr int kDeviceFrames = 1024;  // device buffer, and the virtual device's mixing step
constexpr DWORD kLoopFlag = 4;
constexpr DWORD kInvalidPosition = static_cast<DWORD>(-1);

enum class ChannelKind { stream, music, samplePlayback };

struct Channel {
    ChannelKind kind;
    AudioSource source;
    bool playing = false;
    bool started = false;  // has played at some time
    bool ended = false;    // reached the end of its data
    bool loop = false;
    uint64_t played = 0;   // bytes consumed, including the current device buffer
    uint64_t inBuffer = 0; // bytes of this channel in the device buffer being played
};

struct Sample {
    std::shared_ptr<const SampleData> data;
    DWORD maxPlaybacks = 1;
    std::vector<DWORD> playbacks;  // oldest first; the last is the latest
};

struct Device {
    bool open = false;
    bool virtualDevice = false;
    bool running = false;
    SDL_AudioDeviceID id = 0;
    int rate = 44100;
    double bufferWall = 0;       // wall time when the current buffer was handed over
    double openedAt = 0;         // virtual time at opening
    // SDL's dummy driver paces by sleeping and falls behind on a busy machine
    // (measured: 4.7 % slow with a load of 8 on 2 cores). The silent device
    // therefore consumes by the monotonic clock: pacedFrames since pacedStart.
    bool paced = false;
    double pacedStart = 0;
    int64_t pacedFrames = 0;
    int64_t virtualFrames = 0;   // frames the virtual device has consumed
};

struct State {
    std::mutex lock;
    Device device;
    std::map<DWORD, std::unique_ptr<Channel>> channels;
    std::map<DWORD, Sample> samples;
    DWORD nextHandle = 1;
    float bufferSeconds = 0.5f;
    std::string sdlDriver;                 // SDL audio driver in use ("" none)
    std::deque<std::string> descriptions;  // [0] the silent device, then SDL's; texts stay put
    bool realDevicesListed = false;
    std::vector<int16_t> decodeBuffer;
    std::vector<int32_t> mixBuffer;
    std::vector<int16_t> virtualOut;
    bool exitHookSet = false;
    platform::AudioTap tap = nullptr;
    void *tapUser = nullptr;
};

// Never destroyed: the device thread may still run while the process exits.
State &state() {
    static State *s = new State;
    return *s;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void report(const std::string &message) { std::fprintf(stderr, "audio: %s\n", message.c_str()); }

// ---- mixing (lock held) ----------------------------------------------------

// Decodes `frames` frames of `ch` into `out`, looping if asked; returns how many.
int64_t decodeChannel(Channel &ch, int16_t *out, int64_t frames) {
    int64_t got = 0;
    while (got < frames) {
        int64_t n = ch.source.decode(out + got * 2, frames - got);
        if (n == 0) {
            if (!ch.loop || !ch.source.seek(0)) break;
            n = ch.source.decode(out + got * 2, frames - got);
            if (n == 0) break;  // empty data: nothing to loop
        }
        got += n;
    }
    return got;
}

void mixLocked(State &st, int16_t *out, int frames) {
    st.decodeBuffer.resize(static_cast<size_t>(frames) * 2);
    st.mixBuffer.assign(static_cast<size_t>(frames) * 2, 0);
    for (auto &entry : st.channels) {
        Channel &ch = *entry.second;
        if (!ch.playing) continue;
        int64_t got = decodeChannel(ch, st.decodeBuffer.data(), frames);
        for (int64_t i = 0; i < got * 2; ++i) st.mixBuffer[static_cast<size_t>(i)] += st.decodeBuffer[static_cast<size_t>(i)];
        ch.played += static_cast<uint64_t>(got) * 4;
        ch.inBuffer += static_cast<uint64_t>(got) * 4;
        if (got < frames) {
            ch.playing = false;
            ch.ended = true;
        }
    }
    for (size_t i = 0; i < st.mixBuffer.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp(st.mixBuffer[i], -32768, 32767));
    if (st.tap) st.tap(out, frames, st.tapUser);
}

// A new device buffer: what the channels had in the previous one is played.
void newBufferLocked(State &st) {
    for (auto &entry : st.channels) entry.second->inBuffer = 0;
}

void deviceCallback(void *, Uint8 *stream, int len) {
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    Device &d = st.device;
    const double now = wallSeconds();
    newBufferLocked(st);
    d.bufferWall = now;
    const int frames = len / 4;
    if (!d.paced) {
        mixLocked(st, reinterpret_cast<int16_t *>(stream), frames);
        return;
    }
    // The silent device: consume what the monotonic clock says is due by the
    // end of this buffer, however late or early the driver's thread woke.
    std::memset(stream, 0, static_cast<size_t>(len));
    d.bufferWall = d.pacedStart + static_cast<double>(d.pacedFrames) / d.rate;  // when this buffer is due
    const int64_t due = std::llround((now - d.pacedStart) * d.rate) + frames - d.pacedFrames;
    st.virtualOut.resize(kDeviceFrames * 2);
    for (int64_t left = due; left > 0;) {
        int n = static_cast<int>(std::min<int64_t>(kDeviceFrames, left));
        mixLocked(st, st.virtualOut.data(), n);
        left -= n;
    }
    d.pacedFrames += std::max<int64_t>(0, due);
}

// ---- positions (lock held) -------------------------------------------------

uint64_t positionLocked(const State &st, const Channel &ch) {
    const Device &d = st.device;
    if (d.open && !d.virtualDevice && d.running && ch.inBuffer > 0) {
        double elapsed = std::max(0.0, wallSeconds() - d.bufferWall);
        uint64_t soFar = static_cast<uint64_t>(elapsed * d.rate) * 4;
        return ch.played - ch.inBuffer + std::min(soFar, ch.inBuffer);
    }
    return ch.played;
}

void setPositionLocked(Channel &ch, uint64_t bytes) {
    int64_t frame = static_cast<int64_t>(bytes / 4);
    if (ch.loop && ch.source.lengthFrames > 0) frame %= ch.source.lengthFrames;
    ch.source.seek(frame);
    ch.played = bytes;
    ch.inBuffer = 0;
    ch.ended = false;
}

// The VELMORA_START_AT offset in bytes at `rate`, or 0.
uint64_t startAtBytes(int rate) {
    const char *text = std::getenv("VELMORA_START_AT");
    if (!text || !*text) return 0;
    char *end = nullptr;
    double seconds = std::strtod(text, &end);
    if (*end || !(seconds >= 0) || seconds > 86400) {
        static bool warned = false;
        if (!warned) report(std::string("ignoring VELMORA_START_AT=") + text + " (want seconds >= 0)");
        warned = true;
        return 0;
    }
    return static_cast<uint64_t>(std::floor(seconds * rate + 1e-9)) * 4;
}

// Starts `ch`: from the beginning if it ended or `restart`, else where it is.
void startLocked(Channel &ch, bool restart, int rate) {
    if (restart || ch.ended) setPositionLocked(ch, 0);
    if (ch.played == 0) {
        uint64_t at = startAtBytes(rate);
        if (at) setPositionLocked(ch, at);
    }
    ch.inBuffer = 0;
    ch.playing = true;
    ch.started = true;
}

Channel *findChannel(State &st, DWORD handle) {
    auto it = st.channels.find(handle);
    return it == st.channels.end() ? nullptr : it->second.get();
}

Channel *latestPlayback(State &st, DWORD sampleHandle) {
    auto it = st.samples.find(sampleHandle);
    if (it == st.samples.end() || it->second.playbacks.empty()) return nullptr;
    return findChannel(st, it->second.playbacks.back());
}

// ---- SDL (lock not held) ---------------------------------------------------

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
    if (set) set(alsaQuiet);  // the library stays loaded for the process
}

bool useDriver(State &st, const char *driver) {
    std::string wanted = driver ? driver : "(default)";
    if (st.sdlDriver == wanted) return true;
    if (!st.sdlDriver.empty()) SDL_AudioQuit();
    st.sdlDriver.clear();
    if (!driver) quietenAlsa();
    if (SDL_AudioInit(driver) != 0) {
        report(std::string("cannot start the ") + (driver ? driver : "default") +
               " audio driver: " + SDL_GetError());
        return false;
    }
    st.sdlDriver = wanted;
    return true;
}

void listRealDevices(State &st) {
    if (st.realDevicesListed || platform::virtualTimeEnabled()) return;
    if (st.device.open && st.sdlDriver != "(default)") return;  // the driver is busy
    if (!useDriver(st, nullptr)) return;
    st.realDevicesListed = true;
    int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i) {
        const char *name = SDL_GetAudioDeviceName(i, 0);
        if (name) st.descriptions.emplace_back(name);
    }
}

void closeDeviceAtExit() {
    State &st = state();
    if (st.device.open && st.device.id) SDL_CloseAudioDevice(st.device.id);
    st.device.id = 0;
    st.device.open = false;
}

}  // namespace

DWORD BASS_GetVersion() { return 0x80000; }

BOOL BASS_Init(int device, DWORD freq, DWORD, HWND) {
    State &st = state();
    if (st.descriptions.empty()) st.descriptions.emplace_back("Silent (no sound output)");
    if (st.device.open) {
        report("already started");
        return 0;
    }
    if (freq < 8000 || freq > 192000) {
        report("unsupported output rate " + std::to_string(freq) + " Hz");
        return 0;
    }
    bool silent = device == -2 || device == 0;
    if (platform::virtualTimeEnabled()) {
        if (!silent) return 0;  // no real output in virtual time
        std::lock_guard<std::mutex> guard(st.lock);
        st.device = Device{};
        st.device.open = st.device.virtualDevice = st.device.running = true;
        st.device.rate = static_cast<int>(freq);
        st.device.openedAt = platform::virtualTime();
        return 1;
    }
    const char *name = nullptr;
    if (silent) {
        if (!useDriver(st, "dummy")) return 0;
    } else {
        listRealDevices(st);
        if (device >= 1) {
            if (static_cast<size_t>(device) >= st.descriptions.size()) {
                report("no output device " + std::to_string(device));
                return 0;
            }
            name = st.descriptions[static_cast<size_t>(device)].c_str();
        } else if (device != -1) {
            report("no output device " + std::to_string(device));
            return 0;
        }
        if (!useDriver(st, nullptr)) return 0;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = static_cast<int>(freq);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kDeviceFrames;
    want.callback = deviceCallback;
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (id == 0) {
        report(std::string("cannot open ") + (silent ? "the silent device" : name ? name : "the default output") +
               ": " + SDL_GetError());
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(st.lock);
        st.device = Device{};
        st.device.open = st.device.running = true;
        st.device.id = id;
        st.device.rate = static_cast<int>(freq);
        st.device.bufferWall = st.device.pacedStart = wallSeconds();
        st.device.paced = silent;
    }
    if (!st.exitHookSet) std::atexit(closeDeviceAtExit);
    st.exitHookSet = true;
    SDL_PauseAudioDevice(id, 0);
    return 1;
}

float BASS_SetBufferLength(float seconds) {
    State &st = state();
    st.bufferSeconds = std::clamp(seconds, 0.01f, 5.0f);
    return st.bufferSeconds;
}

BOOL BASS_Start() {
    State &st = state();
    if (!st.device.open) return 0;
    SDL_AudioDeviceID id = 0;
    {
        std::lock_guard<std::mutex> guard(st.lock);
        Device &d = st.device;
        if (!d.running && d.paced) d.pacedStart = wallSeconds() - static_cast<double>(d.pacedFrames) / d.rate;
        d.running = true;
        id = d.id;
    }
    if (id) SDL_PauseAudioDevice(id, 0);
    return 1;
}

BOOL BASS_GetDeviceDescription(int devnum, char **desc) {
    State &st = state();
    if (st.descriptions.empty()) st.descriptions.emplace_back("Silent (no sound output)");
    if (devnum >= 1) listRealDevices(st);
    if (devnum < 0 || static_cast<size_t>(devnum) >= st.descriptions.size() || !desc) return 0;
    *desc = const_cast<char *>(st.descriptions[static_cast<size_t>(devnum)].c_str());
    return 1;
}

void BASS_GetInfo(BASS_INFO *info) {
    State &st = state();
    if (!info || !st.device.open) return;
    DWORD size = info->size;
    std::memset(info, 0, sizeof *info);
    info->size = size;
    info->minrate = info->maxrate = static_cast<DWORD>(st.device.rate);
}

namespace {

DWORD addChannel(State &st, ChannelKind kind, AudioSource &&source) {
    auto ch = std::make_unique<Channel>();
    ch->kind = kind;
    ch->source = std::move(source);
    std::lock_guard<std::mutex> guard(st.lock);
    DWORD handle = st.nextHandle++;
    st.channels[handle] = std::move(ch);
    return handle;
}

// Common checks of the three loaders; false (reported) when the call is refused.
bool loadAllowed(const State &st, BOOL mem, const void *file, DWORD offset, DWORD length) {
    if (!st.device.open) report("load refused: the audio library is not started");
    else if (mem) report("load refused: playing from memory is not supported");
    else if (!file) report("load refused: no file name");
    else if (offset || length) report("load refused: file offsets are not supported");
    else return true;
    return false;
}

}  // namespace

HSTREAM BASS_StreamCreateFile(BOOL mem, const void *file, DWORD offset, DWORD length, DWORD) {
    State &st = state();
    if (!loadAllowed(st, mem, file, offset, length)) return 0;
    AudioSource source;
    std::string error;
    if (!platform::detail::openMp3(static_cast<const char *>(file), st.device.rate, source, error)) {
        report(error);
        return 0;
    }
    return addChannel(st, ChannelKind::stream, std::move(source));
}

HMUSIC BASS_MusicLoad(BOOL mem, const void *file, DWORD offset, DWORD length, DWORD) {
    State &st = state();
    if (!loadAllowed(st, mem, file, offset, length)) return 0;
    AudioSource source;
    std::string error;
    if (!platform::detail::openModule(static_cast<const char *>(file), st.device.rate, source, error)) {
        report(error);
        return 0;
    }
    return addChannel(st, ChannelKind::music, std::move(source));
}

HSAMPLE BASS_SampleLoad(BOOL mem, const void *file, DWORD offset, DWORD length, DWORD max, DWORD) {
    State &st = state();
    if (!loadAllowed(st, mem, file, offset, length)) return 0;
    std::shared_ptr<const SampleData> data;
    std::string error;
    if (!platform::detail::loadWavSample(static_cast<const char *>(file), st.device.rate, data, error)) {
        report(error);
        return 0;
    }
    std::lock_guard<std::mutex> guard(st.lock);
    DWORD handle = st.nextHandle++;
    Sample &s = st.samples[handle];
    s.data = std::move(data);
    s.maxPlaybacks = std::max<DWORD>(1, max);
    return handle;
}

BOOL BASS_StreamPlay(HSTREAM handle, BOOL flush, DWORD flags) {
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    Channel *ch = findChannel(st, handle);
    if (!ch || ch->kind != ChannelKind::stream) return 0;
    ch->loop = (flags & kLoopFlag) != 0;
    startLocked(*ch, flush && ch->started, st.device.rate);
    return 1;
}

BOOL BASS_MusicPlay(HMUSIC handle) {
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    Channel *ch = findChannel(st, handle);
    if (!ch || ch->kind != ChannelKind::music) return 0;
    startLocked(*ch, false, st.device.rate);
    return 1;
}

HCHANNEL BASS_SamplePlay(HSAMPLE handle) {
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    auto it = st.samples.find(handle);
    if (it == st.samples.end()) return 0;
    Sample &s = it->second;
    auto ch = std::make_unique<Channel>();
    ch->kind = ChannelKind::samplePlayback;
    ch->source = platform::detail::sampleSource(s.data, st.device.rate);
    startLocked(*ch, false, st.device.rate);
    DWORD playback = st.nextHandle++;
    st.channels[playback] = std::move(ch);
    s.playbacks.push_back(playback);
    while (s.playbacks.size() > s.maxPlaybacks) {  // the oldest playback makes room
        st.channels.erase(s.playbacks.front());
        s.playbacks.erase(s.playbacks.begin());
    }
    return playback;
}

DWORD BASS_ChannelGetPosition(DWORD handle) {
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    if (Channel *ch = findChannel(st, handle)) return static_cast<DWORD>(positionLocked(st, *ch));
    if (st.samples.count(handle)) {
        Channel *latest = latestPlayback(st, handle);
        return latest ? static_cast<DWORD>(positionLocked(st, *latest)) : 0;
    }
    return kInvalidPosition;
}

BOOL BASS_Stop() {
    State &st = state();
    if (!st.device.open) return 0;
    if (st.device.id) SDL_PauseAudioDevice(st.device.id, 1);
    std::lock_guard<std::mutex> guard(st.lock);
    st.device.running = false;
    return 1;
}

BOOL BASS_Free() {
    State &st = state();
    bool wasOpen = st.device.open;
    if (st.device.id) SDL_CloseAudioDevice(st.device.id);  // joins the device thread
    if (!st.sdlDriver.empty()) SDL_AudioQuit();
    st.sdlDriver.clear();
    std::lock_guard<std::mutex> guard(st.lock);
    st.device = Device{};
    st.channels.clear();  // closes every decoder
    st.samples.clear();
    return wasOpen ? 1 : 0;
}

namespace platform {

bool setChannelPosition(DWORD handle, DWORD bytes) {
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    Channel *ch = findChannel(st, handle);
    if (!ch && st.samples.count(handle)) ch = latestPlayback(st, handle);
    if (!ch) return false;
    setPositionLocked(*ch, bytes);
    return true;
}

int64_t channelLength(DWORD handle) {
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    if (Channel *ch = findChannel(st, handle))
        return ch->source.lengthFrames < 0 ? -1 : ch->source.lengthFrames * 4;
    auto it = st.samples.find(handle);
    return it == st.samples.end() ? -1 : it->second.data->frameCount() * 4;
}

bool channelPlaying(DWORD handle) {
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    Channel *ch = findChannel(st, handle);
    if (!ch && st.samples.count(handle)) ch = latestPlayback(st, handle);
    // Still sounding while the device plays the last buffer of a channel that ended.
    return ch && st.device.running && (ch->playing || positionLocked(st, *ch) < ch->played);
}

void setAudioTap(AudioTap tap, void *user) {
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    st.tap = tap;
    st.tapUser = user;
}

namespace detail {

void advanceVirtualAudio(double seconds) {
    State &st = state();
    std::lock_guard<std::mutex> guard(st.lock);
    Device &d = st.device;
    if (!d.open || !d.virtualDevice) return;
    int64_t target = std::llround(d.rate * seconds) - std::llround(d.rate * d.openedAt);
    if (!d.running) {
        d.virtualFrames = std::max(d.virtualFrames, target);
        return;
    }
    st.virtualOut.resize(kDeviceFrames * 2);
    newBufferLocked(st);
    while (d.virtualFrames < target) {
        int frames = static_cast<int>(std::min<int64_t>(kDeviceFrames, target - d.virtualFrames));
        mixLocked(st, st.virtualOut.data(), frames);
        d.virtualFrames += frames;
    }
}

}  // namespace detail
}  // namespace platform
