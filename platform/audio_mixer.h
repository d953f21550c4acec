// The audio stand-in's mixer: the channel table (streams, modules, samples
// and their playbacks), the mix that output backends pull, and the positions
// the program reads. No output library here: backends (platform/audio_output.h)
// bring the audio to a device. Internal to platform/.
//
// The clock. A channel's position is the bytes of 16-bit stereo at the device
// rate that have been heard from it. The mixer knows what it mixed; a backend
// says, with each mix, when its first frame will be heard (`heardAt`). Between
// those times the position grows with the clock at the device rate, and it
// never runs past what was mixed: a late device holds it, it never jumps
// back. A backend that gives heardAt as the time of the mix has no latency
// compensation (the position is what was handed to the device); kHeardAtOnce
// makes the position exactly what was mixed (the virtual device). While output
// is stopped, the position is what was mixed.
//
// Ends. A stream played with the loop flag loops and its position keeps
// growing; any other channel stops at the end of its data and its position
// stays there.
//
// VELMORA_START_AT=SECONDS (a rehearsal aid): every channel that starts
// playing from its beginning starts at SECONDS into its data instead, its
// position reading SECONDS x rate x 4 bytes (whole frames). SECONDS beyond
// the channel's length (or the 32-bit position) is ignored with one line.
//
// Threads: the program's thread calls everything but mix(); a backend's
// thread calls mix(). One lock guards the table; the tap runs inside it.
#pragma once

#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio_source.h"
#include "platform/bass.h"
#include "platform/virtual_time.h"

namespace platform::detail {

// Seconds on the monotonic clock that every backend's heardAt is given in.
double audioClock();

// One line "audio: MESSAGE" on standard error.
void reportAudio(const std::string &message);
// How many lines reportAudio has written in this process.
int audioLinesSaid();

// An output gave up waiting for its sound server (it accepted the connection
// and did not answer): one line, once for the process, so that start-up says
// it once however many outputs reach the same server.
void reportUnanswered(const char *output);

// heardAt for a device whose consumption is the mixing itself.
constexpr double kHeardAtOnce = -HUGE_VAL;

enum class ChannelKind { stream, music, samplePlayback };

class Mixer {
public:
    // A device opened at `rate`: a new device clock, nothing mixed yet.
    void reset(int rate);
    // Drops every channel and sample (closing their decoders).
    void clear();
    int rate() const { return rate_; }
    // Output stopped (positions hold at what was mixed) or running.
    void setRunning(bool running);

    DWORD addChannel(ChannelKind kind, AudioSource &&source);
    DWORD addSample(std::shared_ptr<const SampleData> data, DWORD maxPlaybacks);
    // Starts a stream or module of that kind: from the beginning if it ended
    // or `restart`, else where it is. False for a handle of another kind.
    bool play(DWORD handle, ChannelKind kind, bool restart, bool loop);
    // A new playback of a sample (the oldest beyond its maximum makes room);
    // 0 when the handle is not a sample.
    DWORD playSample(DWORD sampleHandle);

    // The answers of platform/bass.h, platform/audio_tools.h and
    // platform/virtual_time.h for a handle (a sample handle answers for its
    // latest playback).
    DWORD position(DWORD handle);
    bool setPosition(DWORD handle, DWORD bytes);
    int64_t length(DWORD handle);
    bool playing(DWORD handle);
    void setTap(AudioTap tap, void *user);

    // Called by the backend's thread: fills `out` with `frames` frames of the
    // mix (interleaved 16-bit stereo), the first of which will be heard at
    // `heardAt` (audioClock() seconds, or kHeardAtOnce). True when a channel
    // played into it (false: silence, nothing playing).
    bool mix(int16_t *out, int frames, double heardAt);
    // A device was given up (it went away or stopped taking music): every
    // channel goes back to the music heard by now, so that the next device
    // (the silent one) goes on from there; what the old device held and never
    // played is mixed again, not skipped. A channel that ended in what was not
    // heard plays again to its end.
    void rewindToHeard();

private:
    struct Span {            // a stretch of device frames
        int64_t deviceFrame; // its first frame, counted from the device's opening
        int64_t frames;
        double heardAt; // when deviceFrame is heard
        uint64_t bytes; // channel spans: the channel's position at deviceFrame
    };
    struct Channel {
        ChannelKind kind;
        AudioSource source;
        bool playing = false;
        bool started = false; // has played at some time
        bool ended = false;   // reached the end of its data
        bool loop = false;
        uint64_t played = 0;    // bytes mixed
        std::deque<Span> mixes; // its recent mixes, oldest first
        uint64_t reported = 0;  // the last position read: the next is never less
    };
    struct Sample {
        std::shared_ptr<const SampleData> data;
        DWORD maxPlaybacks = 1;
        std::vector<DWORD> playbacks; // oldest first; the last is the latest
    };

    Channel *find(DWORD handle);
    Channel *findOrLatest(DWORD handle);
    int64_t heardFrame(double now) const;
    uint64_t positionLocked(Channel &ch, double now);
    void setPositionLocked(Channel &ch, uint64_t bytes);
    void startLocked(Channel &ch, bool restart);
    int64_t decode(Channel &ch, int16_t *out, int64_t frames);

    std::mutex lock_;
    int rate_ = 44100;
    bool running_ = false;
    int64_t mixedFrames_ = 0;
    std::deque<Span> mixes_; // the device's recent mixes, oldest first
    std::map<DWORD, std::unique_ptr<Channel>> channels_;
    std::map<DWORD, Sample> samples_;
    DWORD nextHandle_ = 1;
    std::vector<int16_t> decodeBuffer_;
    std::vector<int32_t> mixBuffer_;
    AudioTap tap_ = nullptr;
    void *tapUser_ = nullptr;
};

// The one mixer; never destroyed (a device thread may still run at exit).
Mixer &mixer();

} // namespace platform::detail
