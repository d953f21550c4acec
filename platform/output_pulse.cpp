// Output "pulse": the desktop's sound server through libpulse, the PulseAudio
// client library, which speaks to PulseAudio and to PipeWire's PulseAudio
// service alike (Debian 12's desktops run one or the other).
//
// Implements: the device list by the server's sink descriptions (device -1 is
// the server's default sink); a playback stream that the server pulls from
// the mixer on libpulse's own thread (real-time where allowed), half a
// second ahead; latency
// compensation: with every mix it tells the mixer when that audio will be
// heard, from the server's timing of the stream (pa_stream_get_latency), so
// the position the show reads is the music being heard; pause by corking.
// Faults: no server (or none answering within a second) makes it unavailable;
// a server that did not answer in time is not asked again by the process (each
// asking would hold start-up for another second);
// a server that goes away while playing, or stops taking music or takes it
// far slower than it plays (stopped, no longer answering, answering late:
// the rule of platform/output_progress.h), hands over to the silent output
// with one line, and the position goes on from what was heard, in real time;
// a suspended sink pulls nothing, and the position waits with it. A server
// that does not answer while the stream is set up is given up like one that
// does not answer the connection. A runtime folder (XDG_RUNTIME_DIR) that is
// not a folder holds no server: the output is not available, and libpulse is
// not asked (it would say so twice in lines of its own, beside the one line
// of the output that plays or fails next). Underruns (the server ran out of
// what it was given) are counted and reported once at the end (not after a
// hand-over: its line said what mattered), those after music was first
// written apart (before it, the server runs out of silence, which is heard as
// the same silence); with VELMORA_AUDIO_STATS=1 also how close the
// server came to running out (its lowest level as it asked for more), the
// longest time between its requests and the longest mix.
// Leaves out: sinks that appear after the first listing, volume, other sample
// formats than 16-bit stereo, reconnecting to a server that comes back.
#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/audio_mixer.h"
#include "platform/audio_output.h"
#include "platform/output_progress.h"
#include "platform/virtual_time.h"

namespace platform::detail {

extern const Output silentOutput;

namespace {

// How far ahead of the listener the server holds music: what the server and
// this thread may be late by before the sound breaks up while the renderer
// takes both cores. Half a second asked for, the buffer length the show asks
// BASS for; PipeWire's PulseAudio service keeps about 0.19 s of it as its own
// latency and holds 0.31 s. The position is compensated, so it costs no sync;
// but the music starts that much after it is played (a second asked for held
// 0.81 s, and the first click came later than the 0.8 s that the device test
// waits). What asks for more
// music is the service's protocol thread, which is not real-time: starved of
// the processor it let the sink run out (see with-sound-server.sh).
constexpr pa_usec_t kAheadUsec = 500000;
constexpr pa_usec_t kAnswerUsec = 1000000; // how long the server may take to answer a request
// libpulse interpolates the stream's timing between the server's reports,
// which it asks for at most every 1.5 s; its estimate drifts by a few
// milliseconds in that time, so the output asks every 100 ms.
constexpr double kTimingEvery = 0.1;
constexpr pa_usec_t kJudgeEveryUsec = 250000; // how often the stream's progress is judged

struct Sink {
    std::string name, description;
};

struct PulseState {
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    int rate = 44100;
    std::vector<int16_t> buffer;
    std::vector<Sink> sinks;
    bool sinksListed = false;
    bool timedOut = false;
    bool unanswered = false; // the server once took longer than kAnswerUsec to connect
    double timingAskedAt = 0;
    bool streaming = false;  // the stream played: its failure is the server going away
    bool failedOver = false; // the server went away: the silent output plays on
    bool paused = false;     // corked by pause(true)
    int64_t taken = 0;       // frames the server asked for since the stream opened
    ProgressJudge judge;
    pa_time_event *judgeTimer = nullptr;
    std::atomic<int> underruns{0};
    std::atomic<int> underrunsInMusic{0}; // after the first music was written
    std::atomic<bool> musicWritten{false};
    bool exitHookSet = false;
    // For VELMORA_AUDIO_STATS: how close the server came to running out.
    uint32_t tlength = 0;      // bytes the server holds ahead, as it granted
    size_t largestRequest = 0; // the most it asked for at once: tlength minus its lowest level
    double lastRequestAt = 0;  // audioClock() of the last request
    double longestBetween = 0; // the longest time between two requests
    double longestMix = 0;     // the longest mixer().mix call (waiting for its lock included)
};

PulseState &pulse() {
    static PulseState *s = new PulseState; // never destroyed: its thread may run at exit
    return *s;
}

// ---- waiting on the server (loop locked) -------------------------------------

void signalLoop(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *) {
    pulse().timedOut = true;
    pa_threaded_mainloop_signal(pulse().loop, 0);
}

// Waits until `done` or for at most kAnswerUsec; false on time-out.
template <typename Done>
bool waitFor(Done done) {
    PulseState &s = pulse();
    s.timedOut = false;
    pa_time_event *timer = pa_context_rttime_new(s.context, pa_rtclock_now() + kAnswerUsec, signalLoop, nullptr);
    while (!done() && !s.timedOut) pa_threaded_mainloop_wait(s.loop);
    pa_threaded_mainloop_get_api(s.loop)->time_free(timer);
    return done();
}

void wakeOnState(pa_context *, void *) { pa_threaded_mainloop_signal(pulse().loop, 0); }

// ---- the connection ----------------------------------------------------------

// Ends the connection and the library's thread (loop not locked).
void disconnect() {
    PulseState &s = pulse();
    if (!s.loop) return;
    pa_threaded_mainloop_lock(s.loop);
    s.streaming = false;
    if (s.judgeTimer) pa_threaded_mainloop_get_api(s.loop)->time_free(s.judgeTimer);
    s.judgeTimer = nullptr;
    if (s.stream) {
        pa_stream_set_state_callback(s.stream, nullptr, nullptr);
        pa_stream_set_write_callback(s.stream, nullptr, nullptr);
        pa_stream_disconnect(s.stream);
        pa_stream_unref(s.stream);
        s.stream = nullptr;
    }
    if (s.context) {
        pa_context_set_state_callback(s.context, nullptr, nullptr);
        pa_context_disconnect(s.context);
        pa_context_unref(s.context);
        s.context = nullptr;
    }
    pa_threaded_mainloop_unlock(s.loop);
    pa_threaded_mainloop_stop(s.loop);
    pa_threaded_mainloop_free(s.loop);
    s.loop = nullptr;
}

bool connected() {
    PulseState &s = pulse();
    return s.context && pa_context_get_state(s.context) == PA_CONTEXT_READY;
}

// Whether a server may be found: named by PULSE_SERVER, or in the runtime
// folder, which must then be a folder if it is there at all.
bool serverMayBeThere() {
    const char *server = std::getenv("PULSE_SERVER");
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st{};
    return (server && *server) || !runtime || !*runtime || stat(runtime, &st) != 0 || S_ISDIR(st.st_mode);
}

// Connects to the server unless connected; false when none answers.
bool connect() {
    PulseState &s = pulse();
    if (s.unanswered || !serverMayBeThere()) return false;
    if (s.loop) {
        pa_threaded_mainloop_lock(s.loop);
        bool ready = connected();
        pa_threaded_mainloop_unlock(s.loop);
        if (ready) return true;
        disconnect();
    }
    s.loop = pa_threaded_mainloop_new();
    if (!s.loop) return false;
    s.context = pa_context_new(pa_threaded_mainloop_get_api(s.loop), "Velmora");
    if (s.context) pa_context_set_state_callback(s.context, wakeOnState, nullptr);
    bool ready = false;
    if (s.context && pa_context_connect(s.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        pa_threaded_mainloop_lock(s.loop);
        if (pa_threaded_mainloop_start(s.loop) >= 0) {
            ready = waitFor([&s] {
                        pa_context_state_t state = pa_context_get_state(s.context);
                        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
                    }) &&
                    connected();
            s.unanswered = !ready && s.timedOut;
        }
        pa_threaded_mainloop_unlock(s.loop);
    }
    if (!ready) disconnect();
    if (s.unanswered) reportUnanswered("pulse");
    return ready;
}

// ---- the sink list (loop locked) ---------------------------------------------

void addSink(pa_context *, const pa_sink_info *info, int eol, void *) {
    PulseState &s = pulse();
    if (eol) {
        s.sinksListed = true;
        pa_threaded_mainloop_signal(s.loop, 0);
    } else if (info) {
        s.sinks.push_back(Sink{info->name, info->description ? info->description : info->name});
    }
}

void listSinks() {
    PulseState &s = pulse();
    if (s.sinksListed) return;
    s.sinks.clear();
    if (pa_operation *op = pa_context_get_sink_info_list(s.context, addSink, nullptr)) {
        waitFor([&s] { return s.sinksListed; });
        pa_operation_unref(op);
    }
}

// ---- playing (loop locked, on the library's thread) ---------------------------

// Asks for real-time scheduling for the library's thread, which only mixes
// what the server asks for: the renderer's threads must not starve it. Where
// that is not allowed (an ordinary user without a real-time limit), it stays
// as it is.
void raisePriority() {
    static thread_local bool tried = false;
    if (tried) return;
    tried = true;
    sched_param param{};
    param.sched_priority = 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

void write(pa_stream *stream, size_t bytes, void *) {
    PulseState &s = pulse();
    raisePriority();
    const int frames = static_cast<int>(bytes / 4);
    if (frames <= 0 || s.failedOver) return; // (the silent output pulls the mixer now)
    s.taken += frames;
    pa_usec_t latency = kAheadUsec;
    int negative = 0;
    if (pa_stream_get_latency(stream, &latency, &negative) < 0) latency = kAheadUsec, negative = 0;
    const double now = audioClock();
    const double heardAt = now + (negative ? -1.0 : 1.0) * static_cast<double>(latency) * 1e-6;
    if (s.lastRequestAt > 0) { // (the first request fills the whole buffer)
        s.largestRequest = std::max(s.largestRequest, bytes);
        s.longestBetween = std::max(s.longestBetween, now - s.lastRequestAt);
    }
    s.lastRequestAt = now;
    if (now - s.timingAskedAt >= kTimingEvery) {
        if (pa_operation *op = pa_stream_update_timing_info(stream, nullptr, nullptr)) pa_operation_unref(op);
        s.timingAskedAt = now;
    }
    s.buffer.resize(static_cast<size_t>(frames) * 2);
    if (mixer().mix(s.buffer.data(), frames, heardAt)) s.musicWritten = true;
    s.longestMix = std::max(s.longestMix, audioClock() - now);
    pa_stream_write(stream, s.buffer.data(), static_cast<size_t>(frames) * 4, nullptr, 0, PA_SEEK_RELATIVE);
}

void countUnderrun(pa_stream *, void *) {
    PulseState &s = pulse();
    ++s.underruns;
    if (s.musicWritten) ++s.underrunsInMusic;
}

// The server is given up while playing: the silent output takes over from
// the music heard, and one line says `what` happened. The stream is left to
// the end (close), and pulls nothing more.
void failOver(const std::string &what) {
    PulseState &s = pulse();
    s.failedOver = true;
    pa_stream_set_write_callback(s.stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(s.stream, nullptr, nullptr);
    mixer().rewindToHeard();
    std::string error;
    silentOutput.open(-1, s.rate, error);
    if (s.paused) silentOutput.pause(true);
    reportAudio(what + "; the music goes on without sound");
}

// The server went away while playing.
void watchStream(pa_stream *stream, void *) {
    PulseState &s = pulse();
    pa_threaded_mainloop_signal(s.loop, 0);
    if (!s.streaming || s.failedOver || PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) return;
    failOver("the sound server went away");
}

// Every kJudgeEveryUsec while the stream plays: a server that stopped taking
// the music, or takes it far slower than it plays, is given up
// (platform/output_progress.h). A corked stream or a suspended sink holds.
void judgeProgress(pa_mainloop_api *, pa_time_event *timer, const struct timeval *, void *) {
    PulseState &s = pulse();
    if (!s.streaming || s.failedOver || !s.stream) return;
    const double now = audioClock();
    if (s.paused || pa_stream_is_suspended(s.stream) == 1) {
        s.judge.restart(now, s.taken);
    } else if (s.judge.gone(now, s.taken, s.rate)) {
        char what[160];
        std::snprintf(what, sizeof what,
                      "the sound server stopped playing the music (it took %.2f s of it in the last %.0f s)",
                      s.judge.share(s.rate) * ProgressJudge::kWindowSeconds, ProgressJudge::kWindowSeconds);
        failOver(what);
        return;
    }
    pa_context_rttime_restart(s.context, timer, pa_rtclock_now() + kJudgeEveryUsec);
}

// At the end: the underruns (unless the server was given up: its one line
// said what mattered), and the statistics when asked for.
void reportUnderruns(bool handedOver) {
    PulseState &s = pulse();
    const int n = s.underruns.exchange(0), inMusic = s.underrunsInMusic.exchange(0);
    if (n > 0 && !handedOver)
        reportAudio("the sound server ran out of sound " + std::to_string(n) + " times, " + std::to_string(inMusic) +
                    " of them after the music began");
    const char *stats = std::getenv("VELMORA_AUDIO_STATS");
    if (stats && *stats && *stats != '0' && s.tlength > 0) {
        const double perMs = s.rate * 4 / 1000.0;
        char line[200];
        std::snprintf(line, sizeof line,
                      "pulse: the server held %.0f ms ahead, at least %.0f ms; at most %.0f ms between its requests; "
                      "the longest mix took %.1f ms; %d underruns",
                      s.tlength / perMs, (s.tlength - std::min<double>(s.tlength, double(s.largestRequest))) / perMs,
                      s.longestBetween * 1000, s.longestMix * 1000, n);
        reportAudio(line);
    }
    s.tlength = 0;
}

// ---- the output ----------------------------------------------------------------

void close() {
    PulseState &s = pulse();
    const bool failedOver = s.failedOver;
    disconnect();
    if (failedOver) silentOutput.close();
    s.failedOver = false;
    s.sinksListed = false;
    reportUnderruns(failedOver);
}

void closeAtExit() {
    if (pulse().stream || pulse().failedOver) close();
}

bool available() { return !virtualTimeEnabled() && connect(); }

std::vector<std::string> devices() {
    std::vector<std::string> names;
    if (!connect()) return names;
    PulseState &s = pulse();
    pa_threaded_mainloop_lock(s.loop);
    listSinks();
    for (const Sink &sink : s.sinks) names.push_back(sink.description);
    pa_threaded_mainloop_unlock(s.loop);
    return names;
}

bool open(int index, int rate, std::string &error) {
    PulseState &s = pulse();
    if (!connect()) {
        error = "no sound server answers";
        return false;
    }
    pa_threaded_mainloop_lock(s.loop);
    std::string sink;
    if (index >= 0) {
        listSinks();
        if (static_cast<size_t>(index) < s.sinks.size()) sink = s.sinks[static_cast<size_t>(index)].name;
    }
    if (index >= 0 && sink.empty()) {
        pa_threaded_mainloop_unlock(s.loop);
        error = "no output device " + std::to_string(index + 1);
        return false;
    }
    s.rate = rate;
    s.failedOver = false;
    s.underruns = 0;
    s.underrunsInMusic = 0;
    s.musicWritten = false;
    s.largestRequest = 0;
    s.lastRequestAt = s.longestBetween = s.longestMix = 0;
    const pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<uint32_t>(rate), 2};
    s.timedOut = false;
    s.stream = pa_stream_new(s.context, "Velmora music", &spec, nullptr);
    bool ready = false;
    if (s.stream) {
        pa_stream_set_state_callback(s.stream, watchStream, nullptr);
        pa_stream_set_write_callback(s.stream, write, nullptr);
        pa_stream_set_underflow_callback(s.stream, countUnderrun, nullptr);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kAheadUsec, &spec));
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                          PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_playback(s.stream, sink.empty() ? nullptr : sink.c_str(), &attr, flags, nullptr,
                                       nullptr) >= 0)
            ready = waitFor([&s] {
                        return !PA_STREAM_IS_GOOD(pa_stream_get_state(s.stream)) ||
                               pa_stream_get_state(s.stream) == PA_STREAM_READY;
                    }) &&
                    pa_stream_get_state(s.stream) == PA_STREAM_READY;
    }
    if (!ready && s.timedOut) {
        s.unanswered = true; // not asked again by the process (reported below, once)
    } else if (!ready) {
        const int code = pa_context_errno(s.context);
        error = std::string("cannot play on the sound server: ") +
                (code != PA_OK ? pa_strerror(code) : "it refused the stream");
    }
    s.streaming = ready;
    s.paused = false;
    if (ready) {
        s.tlength = pa_stream_get_buffer_attr(s.stream)->tlength;
        s.taken = 0;
        s.judge.restart(audioClock(), 0);
        s.judgeTimer = pa_context_rttime_new(s.context, pa_rtclock_now() + kJudgeEveryUsec, judgeProgress, nullptr);
    }
    pa_threaded_mainloop_unlock(s.loop);
    if (!ready) {
        disconnect();
        if (s.unanswered) reportUnanswered("pulse");
        return false;
    }
    if (!s.exitHookSet) std::atexit(closeAtExit); // the show may end with the device open
    s.exitHookSet = true;
    return true;
}

void pause(bool paused) {
    PulseState &s = pulse();
    if (!s.loop) return;
    pa_threaded_mainloop_lock(s.loop);
    s.paused = paused;
    if (s.failedOver) silentOutput.pause(paused);
    else if (s.stream) {
        if (pa_operation *op = pa_stream_cork(s.stream, paused ? 1 : 0, nullptr, nullptr)) pa_operation_unref(op);
    }
    pa_threaded_mainloop_unlock(s.loop);
}

} // namespace

extern const Output pulseOutput{"pulse", false, available, devices, open, pause, close};

} // namespace platform::detail
