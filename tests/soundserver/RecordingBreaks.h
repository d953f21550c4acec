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

// One line for a person: what happened, where in the music, how long.
std::string describe(const RecordingBreak &b, int rate);
