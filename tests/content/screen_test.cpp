// The show's pictures as the viewer sees them. velmora-capture renders the
// real data and a copy of it in which the big cow and the title's pictures
// are blank; what differs between the two is what those pictures put on the
// screen. Measured on the rendered frames:
//   - the share of the screen that shows the cow through the plasma mask, at
//     the most open moment of each of the mask's two windows;
//   - the centres of the two name lines of the title;
//   - the contrast of every greeting against what surrounds its letters;
//   - how many frames, one every half second of music, are dark.
// Each test prints its figures, so a run of this test is also the report.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ContentPictures.h"
#include "Png.h"
#include "support/ShowPictures.h"
#include "support/TestArchive.h"

namespace {

using capture::RgbImage;
using namespace content;

constexpr double kBytesPerSecond = 176400;

// The two windows in which the mask opens a little over the close-up of the
// cow (music seconds, from the opening cue to the closing cue).
struct MaskWindow {
    double from, to;
};
const MaskWindow kMaskWindows[] = {{34.6, 39.35}, {54.7, 59.75}};
constexpr double kTitleAt = 33.0; // every letter fully lit
// Both lists shown; from 94.9 s on the star cloud is drawn over them, and it
// bursts towards the camera around 95.5 s.
const double kGreetingsAt[] = {93.0, 94.5, 95.5, 97.0, 100.0, 103.0};
constexpr double kStarCloudFrom = 94.9;

// Pictures left out of the reference data: the big cow and the title's.
const std::set<std::string> kBlanked = {
    "cow1_256x256.tga",  "t_128x128.tga",      "a_128x128.tga", "lbri_256x128.tga", "x_64x128.tga",
    "produ_256x128.tga", "ctions_256x128.tga", "dot_64x64.tga", "pres_256x64.tga",  "ents_256x64.tga"};

std::string gShown, gReference; // frame folders

std::string cwd() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : ".";
}

int shell(const std::string &command) {
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The half-second grid over the whole show (the show ends at 110.79 s).
constexpr double kGridStep = 0.5, kGridEnd = 110.75;

// The music times to render, rising; `grid` adds the half-second grid.
std::string atList(bool grid) {
    std::set<long> centis = {std::lround(kTitleAt * 100)};
    for (const MaskWindow &w : kMaskWindows)
        for (double t = w.from; t < w.to; t += 0.1) centis.insert(std::lround(t * 100));
    for (double t : kGreetingsAt) centis.insert(std::lround(t * 100));
    if (grid)
        for (double t = 0; t <= kGridEnd; t += kGridStep) centis.insert(std::lround(t * 100));
    std::ostringstream at;
    for (long c : centis) at << (c == *centis.begin() ? "" : ",") << c / 100 << '.' << (c % 100 < 10 ? "0" : "") << c % 100;
    return at.str();
}

// The data folder with the blanked pictures: the same members, stored, with
// every pixel of the blanked ones transparent black; the same music.
::testing::AssertionResult makeReferenceData(const std::string &dir) {
    shell("rm -rf '" + dir + "' && mkdir -p '" + dir + "'");
    std::vector<ArchiveMember> members;
    for (const ShowPicture &m : showPictures()) {
        std::vector<unsigned char> bytes = readFile(kPictures + m.member);
        if (bytes.size() < 18) return ::testing::AssertionFailure() << "no picture " << m.member;
        if (kBlanked.count(m.member)) std::fill(bytes.begin() + 18, bytes.end(), 0);
        members.push_back({m.member, Bytes(bytes.begin(), bytes.end())});
    }
    if (!writeArchive(dir + "/demo.taa", members)) return ::testing::AssertionFailure() << "archive";
    if (symlink((kData + "kvor.mp3").c_str(), (dir + "/kvor.mp3").c_str()) != 0)
        return ::testing::AssertionFailure() << "cannot link the music";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult render(const std::string &data, const std::string &out, bool grid) {
    const std::string log = out + ".log";
    const int status = shell(std::string(CAPTURE_TOOL) + " --quiet --data '" + data + "' --frames '" + out + "' --at " +
                             atList(grid) + " > '" + log + "' 2>&1");
    if (status == 0) return ::testing::AssertionSuccess();
    std::ifstream f(log);
    std::stringstream s;
    s << f.rdbuf();
    return ::testing::AssertionFailure() << "velmora-capture failed:\n" << s.str();
}

// The frame files of a capture, by music position in bytes.
std::map<long, std::string> frameIndex(const std::string &dir) {
    std::map<long, std::string> frames;
    std::ifstream f(dir + "/frames.tsv");
    std::string line;
    std::getline(f, line);
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string file, window;
        long frame, pos;
        double time;
        s >> file >> frame >> time >> pos >> window;
        frames[pos] = dir + "/" + file;
    }
    return frames;
}

RgbImage loadPng(const std::string &path) {
    RgbImage image;
    std::string error;
    EXPECT_TRUE(capture::readPng(path, image, error)) << error;
    return image;
}

// The frame pairs (shown, reference) whose music position lies in [from, to)
// seconds.
std::vector<std::pair<std::string, std::string>> framesBetween(double from, double to) {
    const std::map<long, std::string> shown = frameIndex(gShown), reference = frameIndex(gReference);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto &[pos, file] : shown) {
        if (pos < from * kBytesPerSecond || pos >= to * kBytesPerSecond) continue;
        auto other = reference.find(pos);
        EXPECT_NE(other, reference.end()) << "no reference frame at byte " << pos;
        if (other != reference.end()) pairs.push_back({file, other->second});
    }
    return pairs;
}

int channelDifference(const RgbImage &a, const RgbImage &b, int x, int y) {
    const uint8_t *p = a.at(x, y), *q = b.at(x, y);
    return std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
}

class ContentScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        unsetenv("DISPLAY"); // the tool's own Xvfb and Mesa, never a desktop's
        unsetenv("VELMORA_START_AT");
        const std::string dir = cwd() + "/screen";
        gShown = dir + "/shown";
        gReference = dir + "/reference";
        ASSERT_TRUE(makeReferenceData(dir + "/reference-data"));
        ASSERT_TRUE(render(kData, gShown, true));
        ASSERT_TRUE(render(dir + "/reference-data", gReference, false));
    }
};

// A pixel shows the cow when the cow changes one of its channels by at least
// this much (about a tenth of full scale: plainly visible on black).
constexpr int kVisible = 24;

TEST_F(ContentScreen, CowShowsThroughTheMaskInBothWindows) {
    for (const MaskWindow &w : kMaskWindows) {
        double best = 0, bestAt = 0;
        const auto pairs = framesBetween(w.from, w.to);
        ASSERT_GE(pairs.size(), 40u);
        for (const auto &[shownFile, referenceFile] : pairs) {
            const RgbImage shown = loadPng(shownFile), reference = loadPng(referenceFile);
            ASSERT_EQ(shown.width * shown.height, 640 * 480);
            int n = 0;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x) n += channelDifference(shown, reference, x, y) >= kVisible;
            if (n / (640.0 * 480) > best) {
                best = n / (640.0 * 480);
                bestAt = std::stoi(shownFile.substr(shownFile.rfind('_') + 1));
            }
        }
        std::printf("mask window %.1f-%.1f s: the cow shows on %.1f%% of the screen at its most open (frame %.0f)\n",
                    w.from, w.to, 100 * best, bestAt);
        // The mask itself lets through about 15% and 13% at most (measured with
        // an all-white cow); a dark or holed picture shows far less.
        EXPECT_GE(best, 0.10) << "window from " << w.from << " s";
    }
}

// Brighter than 35 % of full scale by Rec. 601 luma.
bool isBright(const uint8_t *p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2] > 0.35 * 255; }

// The screen is never empty: of the frames one every half second of music,
// fewer than one in ten has under 1 % of its pixels bright. Before the star
// field got its galaxies, nebulae and white-hot stars 71 of 222 were (32 %):
// the star field alone, a few faint dots on black, at 12-20 s, 40 s, 54.5 s
// and 60.5-72 s (now 10). The frames where the field turns edge-on (62-64 s)
// stay dark: the sprites are flat, and the turn shows them side on.
TEST_F(ContentScreen, FewerThanOneFrameInTenIsDark) {
    const std::map<long, std::string> shown = frameIndex(gShown);
    int frames = 0, dark = 0;
    std::string which;
    for (double t = 0; t <= kGridEnd; t += kGridStep) {
        auto it = shown.lower_bound(std::lround(t * kBytesPerSecond));
        ASSERT_NE(it, shown.end()) << "no frame at " << t << " s";
        const RgbImage frame = loadPng(it->second);
        long bright = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) bright += isBright(frame.at(x, y));
        ++frames;
        if (bright < 0.01 * frame.width * frame.height) {
            ++dark;
            which += " " + std::to_string(t).substr(0, std::to_string(t).find('.') + 2);
        }
    }
    std::printf("dark frames (under 1%% of pixels brighter than 35%%): %d of %d (%.1f%%):%s\n", dark, frames,
                100.0 * dark / frames, which.c_str());
    EXPECT_LT(dark, 0.1 * frames);
}

// The centre of the lit columns of the title between rows y0 and y1: the
// middle of the span from the first to the last column the title lights.
double litCentre(const RgbImage &shown, const RgbImage &reference, int y0, int y1) {
    int first = 640, last = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < 640; ++x)
            if (channelDifference(shown, reference, x, y) >= 128) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    EXPECT_GE(last, first) << "nothing lit in rows " << y0 << " to " << y1;
    return (first + last + 1) / 2.0;
}

TEST_F(ContentScreen, TitleLinesAreCentredOnTheScreen) {
    const auto pairs = framesBetween(kTitleAt, kTitleAt + 0.05);
    ASSERT_EQ(pairs.size(), 1u);
    const RgbImage shown = loadPng(pairs[0].first), reference = loadPng(pairs[0].second);
    const double name = litCentre(shown, reference, 180, 268);        // TAALBRIX
    const double productions = litCentre(shown, reference, 270, 340); // PRODUCTIONS
    std::printf("title centres: TAALBRIX x %.1f, PRODUCTIONS x %.1f\n", name, productions);
    EXPECT_NEAR(name, 320, 2);
    EXPECT_NEAR(productions, 320, 2);
}

// Relative luminance of an sRGB pixel (0 black to 1 white).
double luminance(const uint8_t *p) {
    double l = 0;
    const double weight[3] = {0.2126, 0.7152, 0.0722};
    for (int c = 0; c < 3; ++c) {
        const double v = p[c] / 255.0;
        l += weight[c] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return l;
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * (v.size() - 1))];
}

// Where a greetings picture lands on the screen: the texel under the centre
// of screen pixel (x, y), or false outside the picture. The scene draws each
// 256 x 256 picture as a 0.8 x 1.0667 quad 2 units in front of the eye
// (45 degree view, 4:3), its top edge at y -0.3167 and its left edge at x
// -1.1 (left list) or -0.3 (right list).
bool texelAt(double left, int x, int y, int &u, int &v) {
    const double halfHeight = 2 * std::tan(22.5 * M_PI / 180), halfWidth = halfHeight * 4 / 3;
    const double ex = ((x + 0.5) / 320 - 1) * halfWidth, ey = (1 - (y + 0.5) / 240) * halfHeight;
    u = static_cast<int>(std::floor((ex - left) / 0.8 * 256));
    v = static_cast<int>(std::floor((-0.85 + 0.8 * 2 / 3 - ey) / (0.8 * 4 / 3) * 256));
    return u >= 0 && u < 256 && v >= 0 && v < 256;
}

// The two greetings panels as a pair, from the pictures alone: the screen
// columns that either list's panel covers (alpha of half or more) in the
// rows that reach the screen. The cow above them is centred on x 320 from
// 95.5 s on (x 185 to 455). The left list may reach no further right than
// x 233, so the banner wide enough for the group's name in one word (121 to
// 230) puts the pair's centre near 291: under the cow, not exactly centred.
TEST(ContentLayout, GreetingsPanelsSitAsAPairUnderTheCow) {
    const Picture left = load("left_xmas_greets_256x256.tga"), right = load("right_greets_256x256.tga");
    int first = 640, last = -1, leftLast = -1, rightFirst = 640;
    for (int y = 300; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            int u, v;
            const bool inLeft = texelAt(-1.1, x, y, u, v) && left.alpha(u, v) >= 128;
            const bool inRight = texelAt(-0.3, x, y, u, v) && right.alpha(u, v) >= 128;
            if (!inLeft && !inRight) continue;
            first = std::min(first, x);
            last = std::max(last, x);
            if (inLeft) leftLast = std::max(leftLast, x);
            if (inRight) rightFirst = std::min(rightFirst, x);
        }
    ASSERT_GE(leftLast, 0) << "no left panel on screen";
    ASSERT_LT(rightFirst, 640) << "no right panel on screen";
    const double centre = (first + last + 1) / 2.0;
    std::printf("greetings panels: x %d to %d (left ends at %d, right starts at %d), centre %.1f\n", first, last,
                leftLast, rightFirst, centre);
    EXPECT_NEAR(centre, 320, 35);
    EXPECT_LT(leftLast, rightFirst) << "the panels overlap";
}

// A text texel: opaque, light and not a strong colour (the letters are light
// on something dark; holly and berries are not text).
bool isLetter(const Picture &p, int u, int v) {
    if (p.alpha(u, v) < 250) return false;
    const int hi = std::max({p.channel(u, v, 0), p.channel(u, v, 1), p.channel(u, v, 2)});
    const int lo = std::min({p.channel(u, v, 0), p.channel(u, v, 1), p.channel(u, v, 2)});
    return hi >= 128 && hi - lo <= 160;
}

// The words of a greetings picture: groups of letter texels, split into
// lines by empty rows and into words by gaps of 10 or more texels. Only
// words with 60 or more letter texels count (not the snowflakes).
struct Word {
    int u0, v0, u1, v1; // texel box, exclusive ends
};
std::vector<Word> wordsOf(const Picture &p) {
    std::vector<Word> words;
    int v = 0;
    while (v < 256) {
        auto rowHas = [&](int row) {
            for (int u = 0; u < 256; ++u)
                if (isLetter(p, u, row)) return true;
            return false;
        };
        if (!rowHas(v)) {
            ++v;
            continue;
        }
        int v1 = v;
        while (v1 < 256 && rowHas(v1)) ++v1;
        int u = 0;
        while (u < 256) {
            auto columnHas = [&](int col) {
                for (int row = v; row < v1; ++row)
                    if (isLetter(p, col, row)) return true;
                return false;
            };
            if (!columnHas(u)) {
                ++u;
                continue;
            }
            int u1 = u, gap = 0, count = 0;
            for (int col = u; col < 256 && gap < 10; ++col) {
                if (columnHas(col)) {
                    u1 = col + 1;
                    gap = 0;
                    for (int row = v; row < v1; ++row) count += isLetter(p, col, row);
                } else {
                    ++gap;
                }
            }
            if (count >= 60) words.push_back({u, v, u1, v1});
            u = u1 + 1;
        }
        v = v1;
    }
    return words;
}

// The group's name reads as one word in the banner: its widest word is the
// name, at least 80 texels wide (about 75 screen pixels). Broken over two
// lines ("Taal", "brix!") its widest word was 40.
TEST(ContentLayout, GreetingsBannerWritesTheGroupsNameInOneWord) {
    const Picture banner = load("left_xmas_greets_256x256.tga");
    int widest = 0;
    for (const Word &w : wordsOf(banner)) widest = std::max(widest, w.u1 - w.u0);
    std::printf("greetings banner: widest word %d texels\n", widest);
    EXPECT_GE(widest, 80);
}

// Contrast of a word on screen, as (lighter + 0.05) / (darker + 0.05): the
// median luminance of the screen pixels on its letters against the 90th
// percentile of the pixels around them (within 3 texels of the word's box
// and at least 2 texels from any letter).
double wordContrast(const RgbImage &frame, const Picture &p, double left, const Word &w) {
    std::vector<double> letters, around;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            int u, v;
            if (!texelAt(left, x, y, u, v)) continue;
            if (u < w.u0 - 3 || u >= w.u1 + 3 || v < w.v0 - 3 || v >= w.v1 + 3) continue;
            if (isLetter(p, u, v)) {
                letters.push_back(luminance(frame.at(x, y)));
                continue;
            }
            bool near = false;
            for (int dv = -2; dv <= 2 && !near; ++dv)
                for (int du = -2; du <= 2 && !near; ++du) {
                    const int uu = u + du, vv = v + dv;
                    near = uu >= 0 && uu < 256 && vv >= 0 && vv < 256 && isLetter(p, uu, vv);
                }
            if (!near) around.push_back(luminance(frame.at(x, y)));
        }
    if (letters.empty()) return 0;
    const double a = percentile(letters, 0.5) + 0.05, b = percentile(around, 0.9) + 0.05;
    return std::max(a, b) / std::min(a, b);
}

// Against what is behind them (the cow, the stars and the panels) and the star
// cloud that the show draws over everything from 94.9 s on, which lightens
// letters and background alike: its sparks must not wash the names out.
TEST_F(ContentScreen, GreetingsStandOutFromWhatIsBehindThem) {
    struct List {
        const char *name;
        double left;
    };
    const List lists[] = {{"left_xmas_greets_256x256.tga", -1.1}, {"right_greets_256x256.tga", -0.3}};
    for (const List &list : lists) {
        const Picture p = load(list.name);
        const std::vector<Word> words = wordsOf(p);
        ASSERT_GE(words.size(), 3u) << list.name;
        std::printf("greetings %s, %zu words, lowest contrast:", list.name, words.size());
        for (double at : kGreetingsAt) {
            const auto pairs = framesBetween(at, at + 0.05);
            ASSERT_EQ(pairs.size(), 1u);
            const RgbImage frame = loadPng(pairs[0].first);
            double lowest = 1e9;
            for (const Word &w : words) {
                if (w.v1 > 122) continue; // below the bottom of the screen
                const double c = wordContrast(frame, p, list.left, w);
                lowest = std::min(lowest, c);
                EXPECT_GE(c, 4.5) << list.name << " at " << at << " s, word at texel (" << w.u0 << ", " << w.v0 << ")";
            }
            std::printf(" %.2f at %.1f s%s", lowest, at, at < kStarCloudFrom ? "" : " (star cloud over it)");
        }
        std::printf("\n");
    }
}

} // namespace
