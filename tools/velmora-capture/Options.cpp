#include "Options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace capture {

namespace {

bool parseNumber(const std::string &text, double &value) {
    if (text.empty()) return false;
    char *end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end && *end == 0 && std::isfinite(value);
}

bool parseInt(const std::string &text, int lo, int hi, int &value) {
    double v;
    if (!parseNumber(text, v) || v != std::floor(v) || v < lo || v > hi) return false;
    value = static_cast<int>(v);
    return true;
}

bool parseSize(const std::string &text, int &w, int &h) {
    size_t x = text.find('x');
    if (x == std::string::npos) return false;
    return parseInt(text.substr(0, x), 16, 8192, w) && parseInt(text.substr(x + 1), 16, 8192, h);
}

bool parseList(const std::string &text, std::vector<double> &list) {
    list.clear();
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        double v;
        if (!parseNumber(text.substr(start, comma - start), v) || v < 0) return false;
        list.push_back(v);
        start = comma + 1;
    }
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return !list.empty();
}

}  // namespace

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
           "                     of music (--frames, --storyboard)\n"
           "  --every S          storyboard spacing in seconds of music (default 5)\n"
           "  --columns N        storyboard columns (default 4)\n"
           "  --data DIR         the show's data folder (default: the current folder);\n"
           "                     output paths stay relative to the current folder\n"
           "  --stats FILE       render time per schedule window, tab-separated\n"
           "  --quiet            no progress bar\n"
           "Show time starts at 0 when start-up ends; frame n is drawn at n / fps. The\n"
           "music starts after the 300th frame, as in a live run.\n";
}

bool parseOptions(int argc, char **argv, Options &o, std::string &error) {
    auto setOutput = [&](Output out, const char *value) {
        if (o.output != Output::None) {
            error = "give only one of --video, --frames, --storyboard, --null";
            return false;
        }
        o.output = out;
        o.path = value ? value : "";
        if (value && o.path.empty()) {
            error = "empty file name";
            return false;
        }
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return true;
        }
        if (arg == "--quiet") {
            o.quiet = true;
            continue;
        }
        if (arg == "--null") {
            if (!setOutput(Output::Null, nullptr)) return false;
            continue;
        }
        const bool known = arg == "--video" || arg == "--frames" || arg == "--storyboard" ||
                           arg == "--fps" || arg == "--from" || arg == "--to" || arg == "--size" ||
                           arg == "--at" || arg == "--every" || arg == "--columns" || arg == "--stats" ||
                           arg == "--data";
        if (!known) {
            error = "unknown option " + arg;
            return false;
        }
        if (i + 1 >= argc) {
            error = arg + " needs a value";
            return false;
        }
        const std::string value = argv[++i];
        bool ok = true;
        double d = 0;
        if (arg == "--video") {
            if (!setOutput(Output::Video, value.c_str())) return false;
        } else if (arg == "--frames") {
            if (!setOutput(Output::Frames, value.c_str())) return false;
        } else if (arg == "--storyboard") {
            if (!setOutput(Output::Storyboard, value.c_str())) return false;
        } else if (arg == "--fps") {
            ok = parseInt(value, 1, 1000, o.fps);
        } else if (arg == "--from") {
            ok = parseNumber(value, d) && d >= 0;
            o.from = d;
        } else if (arg == "--to") {
            ok = parseNumber(value, d) && d > 0;
            o.to = d;
        } else if (arg == "--size") {
            ok = parseSize(value, o.width, o.height);
        } else if (arg == "--at") {
            ok = parseList(value, o.at);
        } else if (arg == "--every") {
            ok = parseNumber(value, d) && d > 0;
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
        if (!ok) {
            error = "bad value for " + arg + ": '" + value + "'";
            return false;
        }
    }
    if (o.output == Output::None) {
        error = "say what to make: --video FILE, --frames DIR, --storyboard FILE or --null";
        return false;
    }
    if (o.to >= 0 && o.to <= o.from) {
        error = "--to must be later than --from";
        return false;
    }
    if (!o.at.empty() && o.output != Output::Frames && o.output != Output::Storyboard) {
        error = "--at goes with --frames or --storyboard";
        return false;
    }
    if (o.output == Output::Video && (o.width % 2 || o.height % 2)) {
        error = "--size: a video needs an even width and height";
        return false;
    }
    return true;
}

}  // namespace capture
