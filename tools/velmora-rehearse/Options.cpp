/*
 * Turns the velmora-rehearse command line into Options. parseOptions walks argv from index 1 and
 * hands the words after --at and --loop to parsePosition. parsePosition accepts seconds, a bBEAT
 * word or `cue NAME` and converts each to a music byte position from 0 to lastPosition(). Any
 * failure leaves a single message in `error`, and parseOptions puts the flag's name in front of
 * parsePosition's own message. usageText is the text printed for --help and after every usage
 * error.
 */
#include "Options.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Timing.h"
#include "timeline/Schedule.h"
#include "tools/common/Numbers.h"

namespace rehearse {

namespace {

// Joins with commas the names of the cues a rehearsal can reach, those at or before
// lastPosition(), for error messages. Cues past the show's last position are left out, so they are
// never offered.
std::string cueNames() {
    std::string names;
    for (const Cue &cue : cues())
        if (cue.pos <= lastPosition()) names += (names.empty() ? "" : ", ") + std::string(cue.name);
    return names;
}

} // namespace

bool parsePosition(int argc, char **argv, int &next, int32_t &pos, std::string &error) {
    if (next >= argc) {
        error = "a position is missing (SECONDS, bBEAT or cue NAME)";
        return false;
    }
    const std::string word = argv[next];
    // The show's length in seconds bounds a SECONDS word. With 44100 sample frames of 4 bytes
    // each, a second is 176400 bytes, so a lastPosition() of 352800 bytes allows 0 to 2.000.
    const double endSeconds = static_cast<double>(lastPosition()) / schedule::kBytesPerSecond;
    // `cue` takes two words, so `next` moves by 2. A cue past lastPosition() is reported as
    // unknown, which matches the list cueNames offers.
    if (word == "cue") {
        if (next + 1 >= argc) {
            error = "'cue' wants a name: " + cueNames();
            return false;
        }
        const Cue *cue = findCue(argv[next + 1]);
        if (!cue || cue->pos > lastPosition()) {
            error = std::string("no cue named '") + argv[next + 1] + "' (cues: " + cueNames() + ")";
            return false;
        }
        pos = cue->pos;
        next += 2;
        return true;
    }
    // Any word starting with 'b' is read as a beat, so `bx` gets the beat message rather than the
    // seconds one. The message gives the range b0 to the beat of lastPosition() with two decimals.
    if (!word.empty() && word[0] == 'b') {
        double beat;
        const double last = beatAt(lastPosition());
        if (!tools::parseReal(word.c_str() + 1, 0, last, beat)) {
            char range[64];
            std::snprintf(range, sizeof range, "%.2f", last);
            error = "'" + word + "' is not a beat of the show (b0 to b" + range + ")";
            return false;
        }
        // beatPosition rounds the beat, fractions included, to the nearest byte.
        pos = beatPosition(beat);
        ++next;
        return true;
    }
    // Anything that is neither `cue` nor a b-word is read as seconds of music.
    double seconds;
    if (!tools::parseReal(word.c_str(), 0, endSeconds, seconds)) {
        char range[64];
        std::snprintf(range, sizeof range, "%.3f", endSeconds);
        error = "'" + word + "' is not a position in the show: seconds of music from 0 to " + range +
                ", bBEAT or cue NAME";
        return false;
    }
    // Seconds are rounded to the nearest byte: 1.5 s is 1.5 x 176400 = 264600 bytes.
    pos = static_cast<int32_t>(std::llround(seconds * schedule::kBytesPerSecond));
    ++next;
    return true;
}

// `i` always points at the current flag, and each branch moves it on itself. Switches move it by
// one, value flags by two through `value`, and positions past their own words through
// parsePosition. A branch that left `i` in place would read the same flag again.
bool parseOptions(int argc, char **argv, Options &o, std::string &error) {
    for (int i = 1; i < argc;) {
        const std::string arg = argv[i];
        // Copies the word after the flag into `out` and skips both words. A flag at the end of
        // argv is an error named after that flag.
        auto value = [&](std::string &out) {
            if (i + 1 >= argc) {
                error = arg + " wants a value";
                return false;
            }
            out = argv[i + 1];
            i += 2;
            return true;
        };
        // --help ends parsing at once and returns success, so the words after it are never
        // checked.
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return true;
        }
        if (arg == "--at") {
            ++i;
            // `i` already points past `--at`, so parsePosition starts at the position's first
            // word. Its message gets the prefix, as in `--at: no cue named 'x' ...`.
            if (!parsePosition(argc, argv, i, o.at, error)) {
                error = "--at: " + error;
                return false;
            }
            o.atGiven = true;
        } else if (arg == "--loop") {
            ++i;
            // Reads two positions in a row, the second starting where the first left `i`. A
            // failure in either one gets the same `--loop:` prefix.
            if (!parsePosition(argc, argv, i, o.loopStart, error) || !parsePosition(argc, argv, i, o.loopEnd, error)) {
                error = "--loop: " + error;
                return false;
            }
            // Refuses an empty loop as well as a backwards one, so equal start and end is an error
            // too.
            if (o.loopEnd <= o.loopStart) {
                error = "--loop: the end must come after the start";
                return false;
            }
            o.loop = true;
        } else if (arg == "--paused") {
            o.paused = true;
            ++i;
        } else if (arg == "--overlay") {
            o.overlay = true;
            ++i;
        } else if (arg == "--data") {
            if (!value(o.dataDir)) return false;
        } else if (arg == "--dump") {
            if (!value(o.dumpDir)) return false;
        } else {
            // Any word that is not a known flag is an error, including a stray value.
            error = "unknown option '" + arg + "'";
            return false;
        }
    }
    return true;
}

// Only --version is listed here but not parsed in this file, so it must be answered before
// parseOptions sees it.
const char *usageText() {
    return "Usage: velmora-rehearse [--at POS] [--paused] [--loop POS POS] [--overlay] [--data DIR] [--dump DIR]\n"
           "Plays the show in a 640 x 480 window with its music, to rehearse its sync: pause,\n"
           "jump by bar, beat or cue, loop. After every jump the picture is exactly the frame\n"
           "the show draws there when played from the start (as velmora-capture renders it).\n"
           "\n"
           "  POS           SECONDS of music, bBEAT (beat 0 at 0.245 s, 0.567 s a beat) or\n"
           "                cue NAME (a cue of the schedule: its name in timeline/Schedule.h\n"
           "                in lower case with hyphens, kLittleCowEnd is little-cow-end)\n"
           "  --at POS      start there (default: the start)\n"
           "  --paused      start paused\n"
           "  --loop A B    play from A to B over and over\n"
           "  --overlay     start with the overlay on\n"
           "  --data DIR    the show's data folder (default: the current folder)\n"
#ifdef _WIN32
           "  --dump DIR    write each frame shown after a jump or a pause to DIR as a PPM,\n"
#else
           "  --dump DIR    write each frame shown after a jump or a pause to DIR as a PNG,\n"
#endif
           "                with a line in DIR/frames.tsv\n"
           "  --help        show this text and exit\n"
           "  --version     show the version and exit\n"
           "\n"
           "Keys: Space pause/resume; Left/Right one bar back/forward, with Shift one beat;\n"
           "Page Up/Page Down the previous/next cue; Home the start; [ and ] the loop's\n"
           "start and end at the current position, Backspace clears the loop; O the overlay\n"
           "(music time and bytes, bar and beat, part and scenes, cues, frame rate);\n"
           "Escape quits.\n"
           "Exit status: 0 success; 1 missing data or no display; 2 a usage error.\n";
}

} // namespace rehearse
