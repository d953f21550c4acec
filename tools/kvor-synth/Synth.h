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
#include <string>
#include <vector>

constexpr int kSampleRate = 44100;

enum class Instrument {
  Kick, Snare, Clap, Hat, OpenHat, Crash, Sleigh, Bass, Pad, Lead, Pluck, Bell, Riser, Boom,
  Count
};

struct NoteEvent {
  Instrument instrument;
  int64_t start;     // first sample frame
  int64_t length;    // frames the note is held (drums: ignored)
  float frequency;   // Hz (drums: ignored)
  float velocity;    // 0..1
  uint32_t seed;     // noise seed, unique per event
};

struct Score {
  int64_t totalFrames = 0;
  int64_t framesPerBeat = 25000;
  int64_t firstBeatFrame = 0;
  double targetLufs = -14.0;
  double ceilingDb = -1.0;
  double fadeFromBeat = -1, fadeToBeat = -1;  // master fade-out, if set
  std::vector<NoteEvent> events;

  int64_t frameOfBeat(double beat) const {
    return firstBeatFrame + static_cast<int64_t>(beat * static_cast<double>(framesPerBeat) + 0.5);
  }
};

// Parses `text` (the score file's contents). On error returns false with a
// message "line N: ..." in `error`.
bool parseScore(const std::string& text, Score& score, std::string& error);

// Stereo float buffer, interleaved L R.
struct Stereo {
  std::vector<float> samples;
  explicit Stereo(int64_t frames = 0) : samples(static_cast<size_t>(frames) * 2, 0.0f) {}
  int64_t frames() const { return static_cast<int64_t>(samples.size() / 2); }
};

// Adds one note to `bus` (sized to the whole piece; writes past the end are dropped).
void renderNote(const NoteEvent& note, Stereo& bus);

// Renders every note of `score` into its instrument's bus and mixes the buses
// into the final piece, normalised and limited.
Stereo mixPiece(const Score& score);

// Integrated loudness in LUFS of `piece` (BS.1770-4, gated).
double integratedLoudness(const Stereo& piece);
