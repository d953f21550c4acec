/*
 * Builds the capture tests' data folder from the show's picture list and two command-line tools.
 * Each picture is drawn as RGBA in memory with its own hue, a checker pattern, a white top band or
 * round alpha, then wrapped as a 32-bit TGA and written into demo.taa in list order. kvor.mp3 is
 * then made by a shell script running sox and lame. The first failure returns false with a message
 * in `error`, and files already written stay in the folder.
 */
#include "CaptureData.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "support/ShowPictures.h"
#include "support/TestArchive.h"

namespace {

// Soft round alpha for the stars and the dot.
bool isRound(const ShowPicture &p) { return p.role == "dot" || p.role == "sprite" || p.role == "glow"; }

// Red, green, blue and alpha, top row first.
Bytes drawPicture(const ShowPicture &p, int index) {
    // A colour per picture, spread around the hue circle.
    const double hue = index * 0.61803398875 * 6.0;
    // Maps the hue to a triangle wave clamped to 0 .. 1 and scaled to 80 .. 255. For index 0 the
    // hue is 0: red gives |0-3|-1 = 2, clamped to 255; green (shift 4) gives 0, so 80; blue (shift
    // 2) gives 0, so 80. The first picture is therefore (255, 80, 80).
    auto channel = [&](double shift) {
        const double v = std::fabs(std::fmod(hue + shift, 6.0) - 3.0) - 1.0;
        return static_cast<int>(80 + 175 * std::fmin(1.0, std::fmax(0.0, v)));
    };
    const int r = channel(0), g = channel(4), b = channel(2);
    const int width = p.testWidth(), height = p.testHeight();
    const bool round = isRound(p);
    Bytes rgba;
    rgba.reserve(static_cast<size_t>(width) * height * 4);
    // Squares are an eighth of the width, but at least 2 pixels. Alternate squares take half of
    // each channel.
    const int cell = std::max(2, width / 8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool band = y < height / 8;
            const bool dark = ((x / cell) + (y / cell)) % 2 == 1;
            int cr = band ? 255 : dark ? r / 2 : r;
            int cg = band ? 255 : dark ? g / 2 : g;
            int cb = band ? 255 : dark ? b / 2 : b;
            int a = 255;
            if (round) {
                // Alpha falls linearly from the centre and reaches 0 where d is 1, at the middle
                // of each edge. The corners are fully clear. This dim colour replaces both the
                // band and the checker.
                const double dx = (x + 0.5) / width - 0.5, dy = (y + 0.5) / height - 0.5;
                const double d = std::sqrt(dx * dx + dy * dy) * 2;
                a = static_cast<int>(255 * std::fmax(0.0, 1.0 - d));
                // Dim, as the show's large sprites are faint.
                cr = r * 2 / 5, cg = g * 2 / 5, cb = b * 2 / 5;
            }
            rgba.push_back(static_cast<uint8_t>(cr));
            rgba.push_back(static_cast<uint8_t>(cg));
            rgba.push_back(static_cast<uint8_t>(cb));
            rgba.push_back(static_cast<uint8_t>(a));
        }
    return rgba;
}

} // namespace

bool makeCaptureData(const std::string &dir, std::string &error) {
    // The result is ignored: an existing folder is fine, and a folder that cannot be made shows up
    // when the archive write fails.
    mkdir(dir.c_str(), 0755);
    const std::vector<ShowPicture> &pictures = showPictures();
    if (pictures.empty()) {
        error = "the show's picture list could not be read";
        return false;
    }
    std::vector<ArchiveMember> members;
    int index = 0;
    for (const ShowPicture &p : pictures) {
        ArchiveMember m;
        m.name = p.member;
        // The post-increment gives each picture its own hue, in list order.
        m.data = makeTgaFromRgb(p.testWidth(), p.testHeight(), 32, drawPicture(p, index++));
        members.push_back(m);
    }
    if (!writeArchive(dir + "/demo.taa", members)) {
        error = "cannot write " + dir + "/demo.taa";
        return false;
    }
    // 118 s of silence with 0.5 s of tone at kToneAt, as a gapless MP3 (lame
    // writes the encoder delay into its header, which the decoders honour).
    const std::string make = "set -e; cd '" + dir +
                             "'; "
                             "sox -n -r 44100 -c 2 -b 16 -e signed-integer tone.wav synth 0.5 sine 440 gain -6; "
                             "sox -n -r 44100 -c 2 -b 16 -e signed-integer lead.wav trim 0 " +
                             std::to_string(kToneAt) +
                             "; "
                             "sox -n -r 44100 -c 2 -b 16 -e signed-integer tail.wav trim 0 116.5; "
                             "sox lead.wav tone.wav tail.wav kvor.wav; "
                             "lame --quiet -b 128 kvor.wav kvor.mp3; rm -f lead.wav tone.wav tail.wav kvor.wav";
    // set -e ends the script at the first failing command, which makes system() return nonzero.
    // Lead, tone and tail total kToneAt + 0.5 + 116.5 = 118 s.
    if (std::system(make.c_str()) != 0) {
        error = "making kvor.mp3 with sox and lame failed in " + dir;
        return false;
    }
    return true;
}
