// Measurements of the music: what a listener would notice at the show's cues,
// and the figures of the master (DC, low end, stereo image, the close).
//
// Levels are measured in third-octave bands (centres 31.5 Hz to 16 kHz) over
// a half beat, by averaged 4096-point Hann-windowed spectra.
//
// A cue is marked when its own events stand out and something arrives:
//  - stands out: in some band, the cue's own events (see Score.cpp) are at
//    least 6 dB over the rest of the mix in the half beat after the cue; a
//    band counts only where the cue's own events are audible, no more than
//    20 dB (A-weighted) under the mix's loudest band of that half beat;
//  - turns (reported, not required): how far the half beat after the cue
//    differs from the same slot of each of the four beats before (the RMS
//    over bands of the dB difference of A-weighted band levels, levels under
//    a floor 50 dB below the piece's loudest band counting as the floor; the
//    mean of the four), as a percentile of the ordinary half beats of the
//    piece (those on the half-beat grid from beat 4 to the close that hold
//    no cue). A silence differs most from a groove, so this alone rewards
//    stops; what a listener follows is what arrives:
//  - arrives: something new is heard. In some band the half beat after the
//    cue is at least 6 dB louder than the same slot of the four beats before
//    (per band, their median: one hit among them does not hide what arrives
//    now), where the band is loud enough to be heard in that context: no
//    more than 10 dB (A-weighted) under the loudest band of those slots. A
//    half beat more than 6 dB quieter in all than those slots is a stop: a
//    silence, or a soft sound in it, never arrives.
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
    double arrivalDb = -99; // the rise in the band where the most arrives
    int arrivalBand = -1;
    bool marked() const { return marginDb >= 6.0 && arrivalDb >= 6.0; }
};

// The cue table of `score`: `mix` is the whole mix before mastering
// (mixEvents of every event), `piece` the mastered piece.
std::vector<CueRow> cueTable(const Score &score, const Stereo &mix, const Stereo &piece);

// The arrival (see above) at every half beat from beat 4 to the close, so
// that where the music's weight falls can be set beside where the picture
// turns, on and off the cues; with the half beat's A-weighted level against
// the loudest half beat of the piece.
struct ArrivalRow {
    double beat = 0;
    double arrivalDb = -99;
    int band = -1;
    double levelDb = -99; // <= 0
};
std::vector<ArrivalRow> arrivalTable(const Score &score, const Stereo &piece);

// Novelty of the half beat from frame `at`: how far its band levels lie from
// those of the same slot in each of the four beats before (dB, RMS over the
// bands, mean over the four).
double novelty(const Stereo &piece, int64_t at, int64_t framesPerBeat, double floorEnergy);

// Arrival at the half beat from frame `at` (see above): the largest rise in
// dB of an audible band over the same slot of the four beats before; `band`
// receives that band. Levels under `floorEnergy` count as the floor.
double arrival(const Stereo &piece, int64_t at, int64_t framesPerBeat, double floorEnergy, int *band = nullptr);

// The form of the piece as a listener follows it, from the score's events and
// the mastered piece, over the half-beat grid up to the close:
//  - stretch: drums (kick, snare, clap, hats) and bass play together: a kit
//    hit starts in the half beat or the one before it, and a bass note
//    sounds in it. A stretch is a run of such half beats.
//  - stop: after at least a beat of the groove, drums and bass both fall
//    silent (no kit hit starts, no bass sounds) for at least a beat and
//    come back within eight (a longer rest is a break between sections),
//    and the mix falls: its first or second half beat (a stop may start
//    on a hit) at least 3 dB under the beat
//    before. Where parts held over keep the level (a breakdown, not a
//    stop) the row is a "gap". Its fill: the instruments that start in it;
//    its value: the fall in dB.
//  - motif: a statement of the opening motif (a note, a fourth up, a tone
//    down; any key) by the lead or the bells: three successive onsets of one
//    instrument (the top note of a chord), each within two beats of the one
//    before.
//  - repeat: a bar of the lead (four beats from a multiple of four, at least
//    three notes) that repeats an earlier bar note for note (the same onsets,
//    lengths and pitches).
//  - bar: every bar of the lead with its median pitch (MIDI), so that the
//    register of one stretch can be set against another's.
struct FormRow {
    std::string kind;   // "stretch", "stop", "gap", "motif", "repeat", "bar"
    double beat = 0;    // where it starts
    double beats = 0;   // how long (a repeat: the earlier bar's beat; a bar: 4)
    double value = 0;   // a stop or gap: how far the mix fell, dB; a bar: its median pitch
    std::string detail; // a stop or gap: its fill ("nothing" if none); a motif: the instrument
};
std::vector<FormRow> formTable(const Score &score, const Stereo &piece);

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

// The tables as tab-separated text with a header line.
std::string cueTableText(const std::vector<CueRow> &rows);
std::string leadTableText(const std::vector<LeadRow> &rows);
std::string formTableText(const std::vector<FormRow> &rows);
std::string arrivalTableText(const std::vector<ArrivalRow> &rows);
