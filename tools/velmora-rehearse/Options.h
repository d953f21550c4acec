// The command line of velmora-rehearse, parsed without touching anything else
// (so it can be tested on its own).
#pragma once

#include <cstdint>
#include <string>

namespace rehearse {

struct Options {
    bool atGiven = false;
    int32_t at = 0; // music position to start at
    bool paused = false;
    bool loop = false;
    int32_t loopStart = 0, loopEnd = 0; // loopStart < loopEnd
    std::string dataDir;                // run in this folder instead of the current one
    std::string dumpDir;                // write every frame shown after a jump here
    bool overlay = false;
    bool help = false;
};

// A position as the command line gives it, one or two words: SECONDS of
// music, bBEAT (the beat grid, fractions too) or `cue NAME`. `words` are
// argv's from `next`; on success `next` moves past them. False with `error`
// set when it is none of these or outside the show (0 up to the show's end).
bool parsePosition(int argc, char **argv, int &next, int32_t &pos, std::string &error);

// Parses argv[1..argc-1]. On a usage error returns false and sets `error` to
// a one-line message. `--help` sets help and returns true.
bool parseOptions(int argc, char **argv, Options &options, std::string &error);

// The --help text (options and keys).
const char *usageText();

} // namespace rehearse
