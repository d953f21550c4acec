// Measurements of the music: what a listener would notice at the show's cues,
// and the figures of the master (DC, low end, stereo image, the close).
//
// Levels are measured in third-octave bands (centres 31.5 Hz to 16 kHz) over
// a half beat, by averaged 4096-point Hann-windowed spectra.
//
// A cue is marked when both hold:
//  - stands out: in some band, the cue's own events (see Score.cpp) are at
//    least 6 dB over the rest of the mix in the half beat after the cue; a
//    band counts only where the cue's own events are audible, no more than
//    20 dB (A-weighted) under the mix's loudest band of that half beat;
//  - turns: the half beat after the cue differs from the same slot of each
//    of the four beats before (the RMS over bands of the dB difference of
//    A-weighted band levels, levels under a floor 50 dB below the piece's
//    loudest band counting as the floor; the mean of the four) more than 80%
//    of the ordinary half beats of the piece (those on the half-beat grid
//    from beat 4 to the close that hold no cue) do.
#pragma once

#include <string>
#include <vector>

#include "Synth.h"

constexpr int kBands = 28; // third octaves, 31.5 Hz to 16 kHz
double bandCentre(int band);

// Energy in each band of frames [from, from + frames) of `s` (both channels).
std::vector<double> bandEnergies(const Stereo &s, int64_t from, int64_t frames);

struct CueRow {
    Cue cue;
    std::string events; // the instruments of the cue's own events, "crash+boom"
    int band = -1;      // the band where they stand out most (-1: no event)
    double marginDb = -99;
    double noveltyPercentile = 0;
    bool marked() const { return marginDb >= 6.0 && noveltyPercentile > 80.0; }
};

// The cue table of `score`: `mix` is the whole mix before mastering
// (mixEvents of every event), `piece` the mastered piece.
std::vector<CueRow> cueTable(const Score &score, const Stereo &mix, const Stereo &piece);

// Novelty of the half beat from frame `at`: how far its band levels lie from
// those of the same slot in each of the four beats before (dB, RMS over the
// bands, mean over the four).
double novelty(const Stereo &piece, int64_t at, int64_t framesPerBeat, double floorEnergy);

// The lead on top where it carries the tune. A stretch is a run of lead
// notes (gaps under a beat joined); over it, each instrument's bus (its
// reverb and delay included) is measured in the lead's main octave: the three
// adjacent bands that hold most of the lead's energy there. The lead is on
// top when it is at least 3 dB over every other bus in that octave and at
// least as loud there as all of them together: a listener hears the tune
// first, and no single part competes with it.
struct LeadRow {
    double fromBeat = 0, toBeat = 0;
    int band = -1;           // the main octave's middle band
    std::string loudestBus;  // the loudest other bus in that octave
    double overBusDb = -99;  // the lead over it
    double overRestDb = -99; // the lead over all the other buses together
    bool onTop() const { return overBusDb >= 3.0 && overRestDb >= 0.0; }
};
std::vector<LeadRow> leadTable(const Score &score);

struct PieceFigures {
    double dcDb;       // the larger channel mean, dBFS
    double lowShareDb; // energy under 30 Hz against the rest, dB
    double widthDb;    // side against mid above 150 Hz, dB
    double closeDb;    // the half beat before `endBeat` against the mean level up to it, dB
};
PieceFigures measurePiece(const Score &score, const Stereo &piece, double endBeat);

// Write the tables as tab-separated text with a header line; false if they cannot.
bool writeCueTable(const std::string &path, const std::vector<CueRow> &rows, std::string &error);
bool writeLeadTable(const std::string &path, const std::vector<LeadRow> &rows, std::string &error);
