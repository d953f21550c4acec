// kvor-synth: the show's music synthesizer.
//
// A score (text, see Score.cpp) lists patterns of notes and drum hits and
// where they play, in beats; one beat is a whole number of sample frames, so
// every note starts on an exact frame. Each note is rendered by its
// instrument (Voices.cpp) into that instrument's stereo bus; the buses are
// mixed with reverb, delay and side-chain ducking, normalised to a target
// loudness (ITU-R BS.1770 integrated) and peak-limited (Mix.cpp).
// Everything is plain floating-point arithmetic and a seeded noise source:
// the same score gives the same samples on every run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int kSampleRate = 44100;

enum class Instrument {
    Kick,
    Snare,
    Clap,
    Hat,
    OpenHat,
    Crash,
    Sleigh,
    Bass,
    Pad,
    Lead,
    Pluck,
    Bell,
    Riser,
    Boom,
    Stab,
    Swell,
    Shaker,
    Rim,
    Count
};

struct NoteEvent {
    Instrument instrument;
    int64_t start;       // first sample frame
    int64_t length;      // frames the note is held (drums: ignored)
    float frequency;     // Hz (drums: ignored)
    float velocity;      // 0..1
    uint32_t seed;       // noise seed, unique per event
    bool accent = false; // a one-off hit or a part entering: may belong to a cue
    int64_t cut = -1;    // frames after `start` where a band stop silences it (-1: never)
};

// A turn of the show that the music must mark: a beat (or fraction) and a name.
struct Cue {
    double beat;
    std::string name;
};

struct Score {
    int64_t totalFrames = 0;
    int64_t framesPerBeat = 25000;
    int64_t firstBeatFrame = 0;
    double targetLufs = -14.0;
    double ceilingDb = -1.0;
    double fadeFromBeat = -1, fadeToBeat = -1; // master fade-out, if set
    double showEndBeat = -1;                   // where the show stops (and its measurements end), if set
    std::vector<NoteEvent> events;
    std::vector<Cue> cues;

    int64_t frameOfBeat(double beat) const {
        return firstBeatFrame + static_cast<int64_t>(beat * static_cast<double>(framesPerBeat) + 0.5);
    }
};

// Parses `text` (the score file's contents). On error returns false with a
// message "line N: ..." in `error`.
bool parseScore(const std::string &text, Score &score, std::string &error);

// Stereo float buffer, interleaved L R.
struct Stereo {
    std::vector<float> samples;
    explicit Stereo(int64_t frames = 0) : samples(static_cast<size_t>(frames) * 2, 0.0f) {}
    int64_t frames() const { return static_cast<int64_t>(samples.size() / 2); }
};

// Adds one note to `bus` (sized to the whole piece; writes past the end are dropped).
void renderNote(const NoteEvent &note, Stereo &bus);

// Renders every note of `score` into its instrument's bus and mixes the buses
// into the final piece, normalised and limited.
Stereo mixPiece(const Score &score);

// The mix before mastering of the events that `keep` selects, frames [from,
// from + frames) of the piece: the same buses, side-chain (of all the score's
// kicks), reverb and delay as the piece. Mixing is linear in the events, so
// the mix of a subset plus the mix of the rest is the mix of the whole. With
// `stems`, each instrument's bus (its share of reverb and delay included) is
// also returned, indexed by Instrument.
Stereo mixEvents(const Score &score, int64_t from, int64_t frames, const std::function<bool(const NoteEvent &)> &keep,
                 std::vector<Stereo> *stems = nullptr);

// Mastering: the gain that brings `mix` to the score's loudness with the
// limiter that keeps its true peak under the score's ceiling; applied in place.
// Returns the gain applied before the limiter, in dB.
double master(const Score &score, Stereo &mix);

// Integrated loudness in LUFS of `piece` (BS.1770-4, gated).
double integratedLoudness(const Stereo &piece);
