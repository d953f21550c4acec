// Records what a sink of the sound server plays (its monitor source) through
// libpulse, with the time each frame was played on the audio stand-in's clock
// (platform::detail::audioClock): the server's own timing of the recording
// stream says how long ago the first frame of each piece was captured.
#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class MonitorRecorder {
public:
    // Starts recording the monitor of sink `sink` (16-bit stereo, 44,100 Hz).
    // False with `error` when the server or the sink does not answer.
    bool start(const std::string &sink, std::string &error);
    void stop();
    ~MonitorRecorder() { stop(); }

    // What was recorded so far: interleaved samples, and the clock time at
    // which frame i was played is playedAt(i).
    std::vector<int16_t> samples();
    double playedAt(int64_t frame);
    // The first frame at or after `from` whose left or right sample is at
    // least `level` in magnitude; -1 if none.
    int64_t firstLoud(int64_t from, int level);

private:
    static void onRead(pa_stream *stream, size_t bytes, void *self);
    static void onState(pa_context *, void *self);

    pa_threaded_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr;
    pa_stream *stream_ = nullptr;
    std::mutex lock_;
    std::vector<int16_t> samples_;
    struct Stamp {
        int64_t frame;
        double playedAt;
    };
    std::vector<Stamp> stamps_; // one for each piece read
    double timingAskedAt_ = 0;
};

// Clicks for measuring the lag between the position and the sound: a WAV file
// at `path` of `seconds` of silence with a 5 ms burst at full level every
// 0.25 s (kClickEvery frames), each burst loud from its first frame.
constexpr int kClickEvery = 44100 / 4;
bool writeClicks(const std::string &path, double seconds);

struct PositionReading {
    double at;         // audioClock() seconds
    uint32_t position; // BASS_ChannelGetPosition
};

// Reads the position of `handle` every millisecond for `seconds`, as frames
// would; `slowestCall` gets the longest single read.
std::vector<PositionReading> readPositions(uint32_t handle, double seconds, double *slowestCall = nullptr);

// For each click that `monitor` recorded while `readings` were taken: when the
// sink played it minus when the position reached it (seconds; positive: the
// sound comes after the position said so). Clicks from the channel's start.
std::vector<double> clickLags(const std::vector<PositionReading> &readings, MonitorRecorder &monitor);
