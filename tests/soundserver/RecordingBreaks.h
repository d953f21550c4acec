// Follows a recording of a sink's monitor along the music that was played
// into the sink (both 16-bit stereo at the same rate, sample for sample as the
// test server keeps them) and names every place where the two part: sound
// inserted into the recording (the music comes later from there on: silence
// when the sink ran out of music, or a piece played twice), music missing
// from it (the music comes earlier from there on: the recorder or the server
// lost it), or frames that differ with no shift (a click).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RecordingBreak {
    enum Kind { silenceInserted, repeatInserted, soundInserted, musicMissing, damaged, notRecorded };
    Kind kind;
    int64_t musicFrame; // where in the music it happens
    int64_t frames;     // how many frames were inserted, are missing, differ or were not recorded
};

struct RecordingComparison {
    bool silent = false;  // the recording holds no sound at all
    int64_t offset = 0;   // the recording's frame of music frame 0, from the first sound of each
    int64_t matched = 0;  // music frames found in the recording unchanged (a sample may differ by 1)
    int64_t compared = 0; // music frames looked for
    std::vector<RecordingBreak> breaks;
};

// Compares the first `frames` frames of `music` with `recorded`. After a
// break the music is looked for up to `searchFrames` frames either side of
// where it was expected.
RecordingComparison compareRecording(const std::vector<int16_t> &music, const std::vector<int16_t> &recorded,
                                     int64_t frames, int64_t searchFrames);

// Two recordings of the same sink made side by side: whether break `b` of one
// is what the sink played, that is, `other` has a break within `nearFrames`
// of music of it too (or `other` is silent, no witness). A break in one
// recording alone is that recorder's loss.
bool playedBySink(const RecordingBreak &b, const RecordingComparison &other, int64_t nearFrames);

// One line for a person: what happened, where in the music, how long.
std::string describe(const RecordingBreak &b, int rate);
