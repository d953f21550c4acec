// Where a rehearsal can be in the show, with no OpenGL and no audio (so it can
// be tested on its own): the music's bar and beat grid, the schedule's cues by
// name, and the frames of a capture at its frame rate.
//
// Positions are music positions in bytes (timeline/Schedule.h). A rehearsal
// shows the frames of a capture at kFps: frame n is what the show draws at
// show time n / kFps had it played from the start, and a position is reached
// at the first such frame whose music position is at or after it, as
// velmora-capture's --at picks its frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rehearse {

// The capture's frame rate, whose frames a rehearsal reproduces.
constexpr int kFps = 60;

// The music position of capture frame `frame`: 0 until the music starts after
// frame schedule::kMusicStartFrame - 1 is presented, then the bytes of the
// show time elapsed since, in whole sample frames (as the capture's virtual
// audio device counts them).
int32_t framePosition(long frame);
// The first capture frame whose music position is at or after `pos` (0 for
// any position up to 0).
long frameAt(int32_t pos);

// A cue of the schedule (schedule::kCues), named for people: its constant's
// name without the k, in lower case with hyphens (kLittleCowEnd is
// "little-cow-end").
struct Cue {
    int32_t pos;
    const char *name;
};
// The schedule's cues in their order.
const std::vector<Cue> &cues();
// The cue of that name (as above, or the constant's own name), or null.
const Cue *findCue(const std::string &name);
// The last cue at or before `pos` and the first after it; null where there is none.
const Cue *cueAtOrBefore(int32_t pos);
const Cue *cueAfter(int32_t pos);

// The beat grid: beat b (fractions too) at schedule::kFirstBeat + b x
// schedule::kBytesPerBeat; before beat 0, negative beats.
double beatAt(int32_t pos);
int32_t beatPosition(double beat);

// Bars: four beats from beat 0, except a bar of two at 124, a bar of two at
// 146 and a bar of three at 172 (the score's form). Bar 1 starts at beat 0;
// the pickup before beat 0 is bar 0.
struct BarBeat {
    int bar;         // 1-based; 0 before beat 0
    double beatInBar; // 1-based, with its fraction
    int beatsInBar;
};
BarBeat barAt(int32_t pos);
// The start of the bar after the one `pos` is in, and of the bar before the
// one `pos` is in, or of that bar itself when `pos` lies past its start (as a
// player's "one bar back" does). Position 0 is the start of bar 0.
int32_t nextBar(int32_t pos);
int32_t previousBar(int32_t pos);
// The same on the beat grid (beat starts, and 0).
int32_t nextBeat(int32_t pos);
int32_t previousBeat(int32_t pos);

// The last position a rehearsal can show: just before the show ends at
// schedule::kShowEnd (the frame that reaches it ends the show).
int32_t lastPosition();

} // namespace rehearse
