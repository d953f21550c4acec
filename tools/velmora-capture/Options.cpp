/*
 * Turns the velmora-capture command line into an Options value, then checks it. parseOptions walks
 * argv once. Flags without a value are set at once. takesValue decides whether the next argument
 * is consumed, and parseValue parses that value into its field against a fixed range. Only after
 * every argument is read does checkOptions test the options against each other, so their order on
 * the command line does not matter. checkRange, lastFrameTime and storyboardPositions derive the
 * show's end from kShowEnd, kBytesPerSecond and kMusicStartFrame, so a request that would render
 * the whole show and write nothing is refused before any rendering.
 */
#include "Options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "ShowParts.h"
#include "tools/common/Numbers.h"

namespace capture {

namespace {

// Seconds on the command line: a day of show time is more than any capture.
constexpr double kMaxSeconds = 86400;

bool parseSeconds(const std::string &text, double lo, double &value) {
    return tools::parseReal(text.c_str(), lo, kMaxSeconds, value);
}

bool parseInt(const std::string &text, int lo, int hi, int &value) {
    return tools::parseInteger(text.c_str(), lo, hi, value);
}

bool parseSize(const std::string &text, int &w, int &h) {
    size_t x = text.find('x');
    if (x == std::string::npos) return false;
    // Each side must be 16 to 8192. The split is at the first 'x', so "640x480" gives 640 and 480,
    // and "640" alone fails.
    return parseInt(text.substr(0, x), 16, 8192, w) && parseInt(text.substr(x + 1), 16, 8192, h);
}

bool parseList(const std::string &text, std::vector<double> &list) {
    list.clear();
    size_t start = 0;
    // The test is <= rather than <, so a trailing comma leaves one empty last piece for
    // parseSeconds to judge. After the last piece, start is size + 1 and the loop ends.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        double v;
        // The count is checked before each push, so at most kMaxPositions values are kept before
        // duplicates are removed.
        if (!parseSeconds(text.substr(start, comma - start), 0, v) || list.size() >= kMaxPositions) return false;
        list.push_back(v);
        start = comma + 1;
    }
    // The list is sorted and deduplicated: "10,5,10" becomes 5,10. checkRange relies on back()
    // being the latest position.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return !list.empty();
}

std::string formatSeconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", s);
    return text;
}

// The show time of the show's last frame at `fps`, its music played from the
// beginning: the music starts after frame kMusicStartFrame (at
// (kMusicStartFrame - 1) / fps), and the first frame whose position reaches
// the end of the show is drawn and is the last.
double lastFrameTime(int fps) {
    const double end = (kMusicStartFrame - 1.0) / fps + static_cast<double>(kShowEnd) / kBytesPerSecond;
    // Rounds up to a whole frame. If end * fps were 1234.2, the last frame would be 1235 and its
    // time 1235 / fps. The 1e-9 keeps an end that falls exactly on a frame from moving one frame
    // later through rounding.
    return std::ceil(end * fps - 1e-9) / fps;
}

// A range that begins after the show's end, or a position past its music,
// would render the whole show and write nothing.
bool checkRange(const Options &o, std::string &error) {
    const double last = lastFrameTime(o.fps);
    char text[200];
    // ceil(from * fps) is the first frame at or after --from. At 60 fps, --from 10 gives frame
    // 600, and the 1e-6 stops 600.0000001 from becoming 601. It is compared with the last frame's
    // index.
    if (std::ceil(o.from * o.fps - 1e-6) > std::lround(last * o.fps)) {
        std::snprintf(text, sizeof text,
                      "--from %s is past the end of the show: at %d fps its last frame is at %.3f s of show time",
                      formatSeconds(o.from).c_str(), o.fps, last);
        error = text;
        return false;
    }
    // The music the last frame shows: at least the end of the show, up to a
    // frame's worth more.
    const double music = last - (kMusicStartFrame - 1.0) / o.fps;
    // Only the latest --at position needs checking, because parseList sorted the list.
    if (!o.at.empty() && o.at.back() > music + 1e-9) {
        std::snprintf(text, sizeof text,
                      "--at %s is past the end of the show: at %d fps its last frame shows %.3f s of music",
                      formatSeconds(o.at.back()).c_str(), o.fps, music);
        error = text;
        return false;
    }
    return true;
}

} // namespace

long storyboardPositions(double every) {
    const double music = static_cast<double>(kShowEnd) / kBytesPerSecond;
    // Positions fall at 0, every, 2 * every, and so on, strictly before the end of the music. With
    // 100 s of music and every = 5, floor(20 - 1e-9) + 1 = 20 positions, 0 to 95. A position
    // exactly at the end is not counted.
    const double count = std::floor(music / every - 1e-9) + 1;
    // Any count over the cap returns kMaxPositions + 1, which is enough for checkOptions to refuse
    // it and avoids casting a huge double to long. A result is never below 1.
    return count > kMaxPositions ? kMaxPositions + 1 : std::max(1L, static_cast<long>(count));
}

const char *usageText() {
    return "usage: velmora-capture [options] (--video FILE | --frames DIR | --storyboard FILE | --null)\n"
           "Renders the show frame by frame in virtual time, from the data folder it is\n"
           "run in (demo.taa, kvor.mp3). Without a display it starts its own Xvfb.\n"
           "\n"
           "  --video FILE       MP4: H.264 video and the music as AAC, in sync\n"
           "  --frames DIR       numbered PNG files DIR/frame_NNNNNN.png and DIR/frames.tsv\n"
           "  --storyboard FILE  one PNG contact sheet, a frame every few seconds of music\n"
           "  --null             render and read back every frame, write nothing (timing)\n"
           "  --fps N            frames per second of show time (default 60)\n"
           "  --from S           first second of show time to write (default 0); the\n"
           "                     frames before it still run, with nothing drawn\n"
           "  --to S             stop before this second of show time (default: the end\n"
           "                     of the show)\n"
           "  --size WxH         frame size (default 640x480)\n"
           "  --at S,S,...       only the first frame at or after each of these seconds\n"
           "                     of music (--frames, --storyboard; at most 1000)\n"
           "  --every S          storyboard spacing in seconds of music (default 5; at\n"
           "                     most 1000 positions, so at least 0.111)\n"
           "  --columns N        storyboard columns (default 4)\n"
           "  --data DIR         the show's data folder (default: the current folder);\n"
           "                     output paths stay relative to the current folder\n"
           "  --stats FILE       render time per schedule window, tab-separated\n"
           "  --quiet            no progress bar\n"
           "Show time starts at 0 when start-up ends; frame n is drawn at n / fps. The\n"
           "music starts after the 300th frame, as in a live run.\n";
}

namespace {

// Names the output; false with `error` when one was named already.
bool setOutput(Options &o, Output out, const char *value, std::string &error) {
    if (o.output != Output::None) {
        error = "give only one of --video, --frames, --storyboard, --null";
        return false;
    }
    o.output = out;
    // --null passes no value, so its path stays empty. Any other output must name a non-empty
    // path.
    o.path = value ? value : "";
    if (value && o.path.empty()) {
        error = "empty file name";
        return false;
    }
    return true;
}

bool takesValue(const std::string &arg) {
    // The names here must match the branches of parseValue. A name listed here that has no branch
    // there is accepted, and its value is dropped, because ok stays true.
    return arg == "--video" || arg == "--frames" || arg == "--storyboard" || arg == "--fps" || arg == "--from" ||
           arg == "--to" || arg == "--size" || arg == "--at" || arg == "--every" || arg == "--columns" ||
           arg == "--stats" || arg == "--data";
}

// One option that takes a value; false with `error` on a value out of range.
bool parseValue(const std::string &arg, const std::string &value, Options &o, std::string &error) {
    bool ok = true;
    double d = 0;
    if (arg == "--video") return setOutput(o, Output::Video, value.c_str(), error);
    if (arg == "--frames") return setOutput(o, Output::Frames, value.c_str(), error);
    if (arg == "--storyboard") return setOutput(o, Output::Storyboard, value.c_str(), error);
    if (arg == "--fps") {
        ok = parseInt(value, 1, 1000, o.fps);
    } else if (arg == "--from") {
        // A repeated option overwrites the earlier value, except the outputs, which setOutput
        // refuses. --at replaces its list, because parseList clears it first.
        ok = parseSeconds(value, 0, d);
        o.from = d;
    } else if (arg == "--to") {
        // Zero is parsed but refused, so --to is always a positive second.
        ok = parseSeconds(value, 0, d) && d > 0;
        o.to = d;
    } else if (arg == "--size") {
        ok = parseSize(value, o.width, o.height);
    } else if (arg == "--at") {
        ok = parseList(value, o.at);
    } else if (arg == "--every") {
        ok = parseSeconds(value, 0, d) && d > 0;
        o.every = d;
    } else if (arg == "--columns") {
        ok = parseInt(value, 1, 64, o.columns);
    } else if (arg == "--data") {
        o.dataDir = value;
        ok = !value.empty();
    } else if (arg == "--stats") {
        o.statsPath = value;
        ok = !value.empty();
    }
    if (!ok) error = "bad value for " + arg + ": '" + value + "'";
    return ok;
}

// The checks across options, once all are read.
bool checkOptions(const Options &o, std::string &error) {
    if (o.output == Output::None) {
        error = "say what to make: --video FILE, --frames DIR, --storyboard FILE or --null";
        return false;
    }
    // A negative o.to skips this check and is taken as no --to given.
    if (o.to >= 0 && o.to <= o.from) {
        error = "--to must be later than --from";
        return false;
    }
    if (!o.at.empty() && o.output != Output::Frames && o.output != Output::Storyboard) {
        error = "--at goes with --frames or --storyboard";
        return false;
    }
    // checkRange needs the final fps, --from and --at. That is why it runs here and not while each
    // value is parsed.
    if (!checkRange(o, error)) return false;
    // Both sides must be even: 641x480 is refused for --video but allowed for the other outputs.
    if (o.output == Output::Video && (o.width % 2 || o.height % 2)) {
        error = "--size: a video needs an even width and height";
        return false;
    }
    if (o.output == Output::Storyboard && o.at.empty() && storyboardPositions(o.every) > kMaxPositions) {
        error = "--every " + formatSeconds(o.every) + " gives more than " + std::to_string(kMaxPositions) +
                " storyboard positions: give at least " + formatSeconds(kMinEvery) + " s";
        return false;
    }
    if (o.output == Output::Storyboard) {
        // The storyboard holds its frames until the end.
        const long count = o.at.empty() ? storyboardPositions(o.every) : static_cast<long>(o.at.size());
        // The product is computed in double so that it cannot overflow. For example, 20 positions
        // of 640x480 at 3 bytes a pixel are 18,432,000 bytes, shown as 17 MiB because the division
        // truncates.
        const double bytes = static_cast<double>(count) * o.width * o.height * 3;
        if (bytes > kMaxStoryboardBytes) {
            error = "a storyboard of " + std::to_string(count) + " frames of " + std::to_string(o.width) + "x" +
                    std::to_string(o.height) + " would hold " + std::to_string(static_cast<long>(bytes / (1 << 20))) +
                    " MiB (at most " + std::to_string(static_cast<long>(kMaxStoryboardBytes / (1 << 20))) +
                    "): give fewer positions or a smaller --size";
            return false;
        }
    }
    return true;
}

} // namespace

bool parseOptions(int argc, char **argv, Options &o, std::string &error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Help returns at once. Later arguments are not read and checkOptions is skipped, so help
        // works even with an incomplete command line.
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return true;
        }
        if (arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--null") {
            if (!setOutput(o, Output::Null, nullptr, error)) return false;
        } else if (!takesValue(arg)) {
            error = "unknown option " + arg;
            return false;
        } else if (i + 1 >= argc) {
            error = arg + " needs a value";
            return false;
        } else if (!parseValue(arg, argv[++i], o, error)) {
            return false;
        }
    }
    return checkOptions(o, error);
}

} // namespace capture
