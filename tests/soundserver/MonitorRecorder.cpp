/*
 * Records a sound-server sink's monitor through libpulse's threaded main loop, pairs recorded
 * frames with times on platform::detail::audioClock, and measures how far sound trails a BASS
 * channel's reported position. start connects and opens the record stream. onRead runs on the
 * loop's thread and appends samples plus one Stamp per piece under lock_, while samples, playedAt
 * and firstLoud read those vectors from the caller's thread. writeClicks makes the click file,
 * readPositions samples the position, and clickLags pairs each heard click with the moment the
 * position reached it.
 */
#include "soundserver/MonitorRecorder.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/audio_mixer.h"
#include "platform/bass.h"

namespace {
// Frames per second of the recording and of the click file; playedAt also uses it as its
// one-second window.
constexpr int kRate = 44100;

// The measuring threads (the recorder's, the reader of positions) ask for
// real-time scheduling where allowed: on a loaded machine an ordinary thread
// waits for a processor for tens of milliseconds, and what it then stamps is
// the wait, not the sound or the position. Returns the old setting.
struct Scheduling {
    int policy = SCHED_OTHER;
    sched_param param{};
};
// Priority 20 under SCHED_FIFO; a caller that wants its old setting back passes the returned one
// to pthread_setschedparam.
Scheduling raiseScheduling() {
    Scheduling old;
    pthread_getschedparam(pthread_self(), &old.policy, &old.param);
    sched_param param{};
    param.sched_priority = 20; // above the player's audio thread: the instrument must not be the one late
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    return old;
}
} // namespace

// Serves as both the context's and the stream's state callback: the signal wakes the wait loops in
// start so they recheck the state.
void MonitorRecorder::onState(pa_context *, void *self) {
    pa_threaded_mainloop_signal(static_cast<MonitorRecorder *>(self)->loop_, 0);
}

// A piece arrived: its first frame was captured `latency` ago.
void MonitorRecorder::onRead(pa_stream *stream, size_t, void *self) {
    auto *r = static_cast<MonitorRecorder *>(self);
    // Per thread, so only the first callback on the main loop's thread changes its scheduling;
    // that thread keeps the new setting.
    static thread_local bool raised = false;
    if (!raised) raiseScheduling();
    raised = true;
    const void *data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
        pa_usec_t latency = 0;
        int negative = 0;
        const bool timed = pa_stream_get_latency(stream, &latency, &negative) == 0;
        const double now = platform::detail::audioClock();
        std::lock_guard<std::mutex> guard(r->lock_);
        // Taken before the insert, so the stamp names the first frame of this piece.
        const int64_t frame = static_cast<int64_t>(r->samples_.size() / 2);
        // latency is in microseconds; with negative set the capture lies ahead, so it is added
        // rather than subtracted.
        if (timed) r->stamps_.push_back(Stamp{frame, now - (negative ? -1.0 : 1.0) * latency * 1e-6});
        if (data) {
            auto *s = static_cast<const int16_t *>(data);
            r->samples_.insert(r->samples_.end(), s, s + bytes / 2);
        } else {
            // libpulse's peek gives null data with a length for a hole in the stream; filling it
            // keeps frame numbers in step with time.
            r->samples_.resize(r->samples_.size() + bytes / 2, 0); // a hole: silence
        }
        // Each peek must be released before the next one.
        pa_stream_drop(stream);
    }
    const double now = platform::detail::audioClock();
    if (now - r->timingAskedAt_ >= 0.1) { // libpulse's own interval grows to 1.5 s
        if (pa_operation *op = pa_stream_update_timing_info(stream, nullptr, nullptr)) pa_operation_unref(op);
        r->timingAskedAt_ = now;
    }
}

bool MonitorRecorder::start(const std::string &sink, std::string &error) {
    loop_ = pa_threaded_mainloop_new();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Velmora test recorder");
    pa_context_set_state_callback(context_, onState, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error = "no sound server";
        return false;
    }
    // Locked before starting, so the state change cannot be signalled before this thread waits;
    // wait releases the lock while it sleeps.
    pa_threaded_mainloop_lock(loop_);
    pa_threaded_mainloop_start(loop_);
    while (PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) && pa_context_get_state(context_) != PA_CONTEXT_READY)
        pa_threaded_mainloop_wait(loop_);
    bool ok = pa_context_get_state(context_) == PA_CONTEXT_READY;
    if (ok) {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 2};
        stream_ = pa_stream_new(context_, "monitor", &spec, nullptr);
        pa_stream_set_read_callback(stream_, onRead, this);
        pa_stream_set_state_callback(
            stream_, [](pa_stream *, void *self) { onState(nullptr, self); }, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        // Asks for pieces of 5 ms: 5000 µs at 44,100 Hz and 4 bytes a frame is 882 bytes, so
        // stamps come about 200 times a second.
        attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(5000, &spec));
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                          PA_STREAM_ADJUST_LATENCY);
        // A sink's monitor source carries the sink's name with this suffix.
        const std::string monitor = sink + ".monitor";
        ok = pa_stream_connect_record(stream_, monitor.c_str(), &attr, flags) >= 0;
        while (ok && pa_stream_get_state(stream_) == PA_STREAM_CREATING) pa_threaded_mainloop_wait(loop_);
        ok = ok && pa_stream_get_state(stream_) == PA_STREAM_READY;
    }
    if (!ok) error = std::string("cannot record ") + sink + ": " + pa_strerror(pa_context_errno(context_));
    pa_threaded_mainloop_unlock(loop_);
    return ok;
}

void MonitorRecorder::stop() {
    // A null loop_ makes a second call, or a call when start never ran, do nothing.
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    if (stream_) {
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    pa_threaded_mainloop_unlock(loop_);
    // The lock is released first because pa_threaded_mainloop_stop must not be called with it
    // held.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

std::vector<int16_t> MonitorRecorder::samples() {
    std::lock_guard<std::mutex> guard(lock_);
    // A copy, so the caller can read it while the loop's thread goes on appending.
    return samples_;
}

// The median of what the stamps within a second of `frame` say: one late
// wake-up of the reading thread does not move it.
double MonitorRecorder::playedAt(int64_t frame) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<double> says;
    for (const Stamp &s : stamps_)
        if (std::llabs(s.frame - frame) <= kRate) says.push_back(s.playedAt + double(frame - s.frame) / kRate);
    if (says.empty()) return -1;
    // With an even count this takes the upper of the two middle values.
    std::nth_element(says.begin(), says.begin() + says.size() / 2, says.end());
    return says[says.size() / 2];
}

int64_t MonitorRecorder::firstLoud(int64_t from, int level) {
    std::lock_guard<std::mutex> guard(lock_);
    // Samples are interleaved, so the scan starts at index from*2 and index i belongs to frame
    // i/2; a negative `from` starts at 0.
    for (size_t i = static_cast<size_t>(std::max<int64_t>(0, from)) * 2; i < samples_.size(); ++i)
        if (std::abs(samples_[i]) >= level) return static_cast<int64_t>(i / 2);
    return -1;
}

bool writeClicks(const std::string &path, double seconds) {
    const uint32_t frames = static_cast<uint32_t>(seconds * kRate);
    std::vector<int16_t> data(size_t(frames) * 2);
    for (uint32_t n = 0; n < frames; ++n)
        data[n * 2] = data[n * 2 + 1] = n % kClickEvery < 220 ? ((n / 11) % 2 ? -20000 : 20000) : 0;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    auto put = [f](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f);
    };
    // A 44-byte PCM WAV header, little-endian: sizes, format 1, 2 channels, the rate, kRate*4
    // bytes a second, 4-byte frames, 16 bits.
    std::fputs("RIFF", f);
    put(36 + frames * 4, 4);
    std::fputs("WAVEfmt ", f);
    put(16, 4), put(1, 2), put(2, 2), put(kRate, 4), put(kRate * 4, 4), put(4, 2), put(16, 2);
    std::fputs("data", f);
    put(frames * 4, 4);
    std::fwrite(data.data(), 2, data.size(), f);
    return std::fclose(f) == 0;
}

std::vector<PositionReading> readPositions(uint32_t handle, double seconds, double *slowestCall) {
    using platform::detail::audioClock;
    std::vector<PositionReading> r;
    const Scheduling old = raiseScheduling();
    const double end = audioClock() + seconds;
    double slowest = 0;
    while (audioClock() < end) {
        const double before = audioClock();
        const DWORD p = BASS_ChannelGetPosition(handle);
        const double after = audioClock();
        slowest = std::max(slowest, after - before);
        // Each reading is stamped midway between the clock reads around the call, so a slow call
        // errs by at most half its length.
        r.push_back(PositionReading{(before + after) / 2, p});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pthread_setschedparam(pthread_self(), old.policy, &old.param);
    if (slowestCall) *slowestCall = slowest;
    return r;
}

namespace {

// When the position reached `bytes` (between the two readings around it); -1 if it did not.
double reachedAt(const std::vector<PositionReading> &r, uint64_t bytes) {
    for (size_t i = 1; i < r.size(); ++i)
        if (r[i].position >= bytes && r[i - 1].position < bytes) {
            // Linear interpolation: positions 40,000 at 1.000 s and 48,000 at 1.010 s put 44,100
            // at 1.000 + 0.5125 × 0.010 = 1.005125 s.
            const double f = double(bytes - r[i - 1].position) / double(r[i].position - r[i - 1].position);
            return r[i - 1].at + f * (r[i].at - r[i - 1].at);
        }
    return -1;
}

} // namespace

std::vector<double> clickLags(const std::vector<PositionReading> &readings, MonitorRecorder &monitor) {
    std::vector<double> lags;
    int64_t from = 0;
    for (int k = 0;; ++k) {
        const int64_t heard = monitor.firstLoud(from, 10000);
        if (heard < 0) break;
        // Moving on half an interval skips the rest of this burst and stays before the next one.
        from = heard + kClickEvery / 2;
        // Click k starts at byte k × 11,025 × 4 of the channel; click 0, at byte 0, gets no
        // position time.
        const double positionAt = k == 0 ? -1 : reachedAt(readings, uint64_t(k) * kClickEvery * 4);
        const double playedAt = monitor.playedAt(heard);
        // Clicks lacking either time are left out, so `lags` can hold fewer entries than clicks
        // heard.
        if (positionAt >= 0 && playedAt >= 0) lags.push_back(playedAt - positionAt);
    }
    return lags;
}
