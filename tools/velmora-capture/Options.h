// The command line of velmora-capture, parsed without touching anything else
// (so it can be tested on its own).
//
// Times: `from` and `to` are seconds of show time, the virtual clock that
// starts at 0 when start-up ends; frame n is drawn at show time n / fps.
// `at` and `every` are seconds of music (176400 bytes of music position a
// second), the time the viewer hears.
#pragma once

#include <string>
#include <vector>

namespace capture {

enum class Output { None, Video, Frames, Storyboard, Null };

struct Options {
    Output output = Output::None;
    std::string path; // the video file, frames folder or storyboard file
    int fps = 60;
    double from = 0.0; // first show second written
    double to = -1.0;  // stop before this show second; < 0: the end of the show
    int width = 640;
    int height = 480;
    std::vector<double> at; // music seconds, ascending; empty: none given
    double every = 5.0;     // storyboard spacing in music seconds
    int columns = 4;        // storyboard columns
    std::string dataDir;    // run in this folder instead of the current one
    std::string statsPath;  // per-window statistics (tab-separated); empty: none
    bool quiet = false;     // no progress bar
    bool help = false;
};

// The most frames a storyboard or --at may pick; spacing below kMinEvery
// seconds would give more over the show's music.
constexpr long kMaxPositions = 1000;
constexpr double kMinEvery = 0.111;
// The most frame memory a storyboard may hold (it keeps its frames until the
// sheet is made).
constexpr double kMaxStoryboardBytes = 1024.0 * (1 << 20);

// The storyboard positions that --every `every` gives over the show's music
// (more than kMaxPositions reads as kMaxPositions + 1).
long storyboardPositions(double every);

// Parses argv[1..argc-1]. On a usage error returns false and sets `error` to
// a one-line message. `--help` sets help and returns true.
bool parseOptions(int argc, char **argv, Options &options, std::string &error);

// The --help text.
const char *usageText();

} // namespace capture
