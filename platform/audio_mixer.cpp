// The mixer: channels, mixing and positions (platform/audio_mixer.h).
#include "platform/audio_mixer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace platform::detail {

namespace {

// Mixes remembered for positions: far more than any output's latency.
constexpr size_t kHistory = 256;

// VELMORA_START_AT as a person writes seconds: decimal digits with at most
// one point among or after them ("12", "12.5", "12."), nothing else, so that
// the setting reads alike on every platform and in the page (strtod would
// also take blanks before it, a sign, "0x10" as 16, exponents, inf and nan).
// The point is a point whatever the locale. False for anything else.
bool parsePlainSeconds(const char *text, double &seconds) {
    double whole = 0, fraction = 0, scale = 1;
    bool digits = false, point = false;
    for (const char *p = text; *p; ++p) {
        if (*p >= '0' && *p <= '9') {
            digits = true;
            if (!point) whole = whole * 10 + (*p - '0');
            else if (scale < 1e9) fraction = fraction * 10 + (*p - '0'), scale *= 10; // past a sample's precision
        } else if (*p == '.' && digits && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (!digits) return false;
    seconds = whole + fraction / scale;
    return true;
}

// The VELMORA_START_AT offset in bytes at `rate` for music of `lengthFrames`
// frames (-1: not known), or 0. Only what the music can reach is taken: a
// point within its data (its end included), and never past what the 32-bit
// signed position can count (about 12,170 s at 44,100 Hz); anything else,
// and anything but a plain number of seconds, is ignored with one line, and
// the music starts from its beginning.
uint64_t startAtBytes(int rate, int64_t lengthFrames) {
    const char *text = std::getenv("VELMORA_START_AT");
    if (!text || !*text) return 0;
    double seconds = 0;
    const bool plain = parsePlainSeconds(text, seconds);
    const double countable = double(INT32_MAX / 4) / rate;
    const double reachable = lengthFrames >= 0 ? std::min(countable, double(lengthFrames) / rate) : countable;
    if (plain && seconds <= reachable + 1e-9) return static_cast<uint64_t>(std::floor(seconds * rate + 1e-9)) * 4;
    static bool warned = false;
    if (!warned) {
        char line[240];
        std::snprintf(line, sizeof line,
                      "ignoring VELMORA_START_AT=%.40s (want a plain number of seconds such as 12 or 12.5, from 0 "
                      "to %.3f, the music's %s)",
                      text, reachable, lengthFrames >= 0 ? "length" : "longest position");
        reportAudio(line);
    }
    warned = true;
    return 0;
}

} // namespace

double audioClock() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {
std::atomic<int> linesSaid{0};
}

void reportAudio(const std::string &message) {
    ++linesSaid;
    std::fprintf(stderr, "audio: %s\n", message.c_str());
}

int audioLinesSaid() { return linesSaid; }

void reportUnanswered(const char *output) {
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        reportAudio(std::string(output) + ": the sound server did not answer within a second; going on without it");
}

Mixer &mixer() {
    static Mixer *m = new Mixer;
    return *m;
}

void Mixer::reset(int rate) {
    std::lock_guard<std::mutex> guard(lock_);
    rate_ = rate;
    running_ = true;
    mixedFrames_ = 0;
    mixes_.clear();
    for (auto &entry : channels_) entry.second->mixes.clear();
}

void Mixer::clear() {
    std::lock_guard<std::mutex> guard(lock_);
    running_ = false;
    channels_.clear(); // closes every decoder
    samples_.clear();
}

void Mixer::setRunning(bool running) {
    std::lock_guard<std::mutex> guard(lock_);
    running_ = running;
}

DWORD Mixer::addChannel(ChannelKind kind, AudioSource &&source) {
    auto ch = std::make_unique<Channel>();
    ch->kind = kind;
    ch->source = std::move(source);
    startAtBytes(rate_, ch->source.lengthFrames); // a start point out of range is said at load, not minutes later
    std::lock_guard<std::mutex> guard(lock_);
    DWORD handle = nextHandle_++;
    channels_[handle] = std::move(ch);
    return handle;
}

DWORD Mixer::addSample(std::shared_ptr<const SampleData> data, DWORD maxPlaybacks) {
    std::lock_guard<std::mutex> guard(lock_);
    DWORD handle = nextHandle_++;
    Sample &s = samples_[handle];
    s.data = std::move(data);
    s.maxPlaybacks = std::max<DWORD>(1, maxPlaybacks);
    return handle;
}

bool Mixer::play(DWORD handle, ChannelKind kind, bool restart, bool loop) {
    std::lock_guard<std::mutex> guard(lock_);
    Channel *ch = find(handle);
    if (!ch || ch->kind != kind) return false;
    ch->loop = loop;
    startLocked(*ch, restart && ch->started);
    return true;
}

DWORD Mixer::playSample(DWORD sampleHandle) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = samples_.find(sampleHandle);
    if (it == samples_.end()) return 0;
    Sample &s = it->second;
    auto ch = std::make_unique<Channel>();
    ch->kind = ChannelKind::samplePlayback;
    ch->source = sampleSource(s.data, rate_);
    startLocked(*ch, false);
    DWORD playback = nextHandle_++;
    channels_[playback] = std::move(ch);
    s.playbacks.push_back(playback);
    while (s.playbacks.size() > s.maxPlaybacks) { // the oldest playback makes room
        channels_.erase(s.playbacks.front());
        s.playbacks.erase(s.playbacks.begin());
    }
    return playback;
}

DWORD Mixer::position(DWORD handle) {
    std::lock_guard<std::mutex> guard(lock_);
    if (Channel *ch = find(handle)) return static_cast<DWORD>(positionLocked(*ch, audioClock()));
    if (samples_.count(handle)) {
        Channel *latest = findOrLatest(handle);
        return latest ? static_cast<DWORD>(positionLocked(*latest, audioClock())) : 0;
    }
    return static_cast<DWORD>(-1);
}

bool Mixer::setPosition(DWORD handle, DWORD bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    Channel *ch = findOrLatest(handle);
    if (!ch) return false;
    setPositionLocked(*ch, bytes);
    return true;
}

int64_t Mixer::length(DWORD handle) {
    std::lock_guard<std::mutex> guard(lock_);
    if (Channel *ch = find(handle)) return ch->source.lengthFrames < 0 ? -1 : ch->source.lengthFrames * 4;
    auto it = samples_.find(handle);
    return it == samples_.end() ? -1 : it->second.data->frameCount() * 4;
}

bool Mixer::playing(DWORD handle) {
    std::lock_guard<std::mutex> guard(lock_);
    Channel *ch = findOrLatest(handle);
    // Still sounding while the device plays the last of a channel that ended.
    return ch && running_ && (ch->playing || positionLocked(*ch, audioClock()) < ch->played);
}

void Mixer::setTap(AudioTap tap, void *user) {
    std::lock_guard<std::mutex> guard(lock_);
    tap_ = tap;
    tapUser_ = user;
}

bool Mixer::mix(int16_t *out, int frames, double heardAt) {
    std::lock_guard<std::mutex> guard(lock_);
    bool sounded = false;
    decodeBuffer_.resize(static_cast<size_t>(frames) * 2);
    mixBuffer_.assign(static_cast<size_t>(frames) * 2, 0);
    for (auto &entry : channels_) {
        Channel &ch = *entry.second;
        if (!ch.playing) continue;
        int64_t got = decode(ch, decodeBuffer_.data(), frames);
        for (int64_t i = 0; i < got * 2; ++i)
            mixBuffer_[static_cast<size_t>(i)] += decodeBuffer_[static_cast<size_t>(i)];
        if (got > 0) {
            sounded = true;
            ch.mixes.push_back(Span{mixedFrames_, got, heardAt, ch.played});
            if (ch.mixes.size() > kHistory) ch.mixes.pop_front();
        }
        ch.played += static_cast<uint64_t>(got) * 4;
        if (got < frames) {
            ch.playing = false;
            ch.ended = true;
        }
    }
    for (size_t i = 0; i < mixBuffer_.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp(mixBuffer_[i], -32768, 32767));
    mixes_.push_back(Span{mixedFrames_, frames, heardAt, 0});
    if (mixes_.size() > kHistory) mixes_.pop_front();
    mixedFrames_ += frames;
    if (tap_) tap_(out, frames, tapUser_);
    return sounded;
}

void Mixer::rewindToHeard() {
    std::lock_guard<std::mutex> guard(lock_);
    const double now = audioClock();
    for (auto &entry : channels_) {
        Channel &ch = *entry.second;
        const uint64_t heard = positionLocked(ch, now);
        if (heard >= ch.played) continue;
        const bool ended = ch.ended;
        setPositionLocked(ch, heard);
        ch.reported = heard;
        if (ended) ch.playing = true;
    }
}

// ---- lock held ---------------------------------------------------------------

Mixer::Channel *Mixer::find(DWORD handle) {
    auto it = channels_.find(handle);
    return it == channels_.end() ? nullptr : it->second.get();
}

Mixer::Channel *Mixer::findOrLatest(DWORD handle) {
    if (Channel *ch = find(handle)) return ch;
    auto it = samples_.find(handle);
    if (it == samples_.end() || it->second.playbacks.empty()) return nullptr;
    return find(it->second.playbacks.back());
}

// The device frame being heard at `now`: within the newest mix whose first
// frame is heard by then, at the device rate, never past its end.
int64_t Mixer::heardFrame(double now) const {
    if (!running_ || mixes_.empty()) return mixedFrames_;
    for (auto it = mixes_.rbegin(); it != mixes_.rend(); ++it) {
        if (it->heardAt > now) continue;
        double since = (now - it->heardAt) * rate_;
        return it->deviceFrame + (since >= static_cast<double>(it->frames) ? it->frames : static_cast<int64_t>(since));
    }
    return mixes_.front().deviceFrame;
}

uint64_t Mixer::positionLocked(Channel &ch, double now) {
    uint64_t bytes = ch.played;
    if (!ch.mixes.empty()) {
        const int64_t heard = heardFrame(now);
        bytes = ch.mixes.front().bytes; // nothing of what is remembered heard yet
        for (auto it = ch.mixes.rbegin(); it != ch.mixes.rend(); ++it) {
            if (it->deviceFrame > heard) continue;
            bytes = it->bytes + static_cast<uint64_t>(std::min(heard - it->deviceFrame, it->frames)) * 4;
            break;
        }
    }
    ch.reported = std::max(ch.reported, bytes);
    return ch.reported;
}

void Mixer::setPositionLocked(Channel &ch, uint64_t bytes) {
    int64_t frame = static_cast<int64_t>(bytes / 4);
    if (ch.loop && ch.source.lengthFrames > 0) frame %= ch.source.lengthFrames;
    ch.source.seek(frame);
    ch.played = bytes;
    ch.mixes.clear();
    ch.reported = 0;
    ch.ended = false;
}

void Mixer::startLocked(Channel &ch, bool restart) {
    if (restart || ch.ended) setPositionLocked(ch, 0);
    if (ch.played == 0) {
        uint64_t at = startAtBytes(rate_, ch.source.lengthFrames);
        if (at) setPositionLocked(ch, at);
    }
    ch.playing = true;
    ch.started = true;
}

// Decodes `frames` frames of `ch` into `out`, looping if asked; returns how many.
int64_t Mixer::decode(Channel &ch, int16_t *out, int64_t frames) {
    int64_t got = 0;
    while (got < frames) {
        int64_t n = ch.source.decode(out + got * 2, frames - got);
        if (n == 0) {
            if (!ch.loop || !ch.source.seek(0)) break;
            n = ch.source.decode(out + got * 2, frames - got);
            if (n == 0) break; // empty data: nothing to loop
        }
        got += n;
    }
    return got;
}

} // namespace platform::detail
