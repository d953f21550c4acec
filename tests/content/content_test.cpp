// The show's data as the build makes it (build/data and the pictures behind
// demo.taa): every member is there with its name, size and depth; each
// picture has pixels where the way it is drawn needs them and none where it
// must not; the title's cut-outs add up to the two evenly spaced name lines
// without drawing any letter twice; the music decodes to the promised format
// and length, unclipped, with its hits on the show's cue beats, a clean mono
// low end under a wide image, every cue marked by something that arrives,
// the lead on top, and a form with few stops, long grooves and a hook.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "ContentPictures.h"
#include "rarfilelib/RARFileLib.h"
#include "support/ShowPictures.h"
#include "timeline/Schedule.h"

namespace {

using namespace content;

// The members whose role is one of `roles`, in the list's order (at least one).
std::vector<std::string> picturesOf(std::initializer_list<const char *> roles) {
    std::vector<std::string> names;
    for (const ShowPicture &p : showPictures())
        for (const char *role : roles)
            if (p.role == role) names.push_back(p.member);
    EXPECT_FALSE(names.empty()) << "no picture of role " << *roles.begin();
    return names;
}

int countAlphaAbove(const Picture &p, int threshold, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
    if (x1 < 0) x1 = p.width;
    if (y1 < 0) y1 = p.height;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += p.alpha(x, y) > threshold;
    return n;
}

int borderAlphaMax(const Picture &p) {
    int m = 0;
    for (int x = 0; x < p.width; ++x) m = std::max({m, p.alpha(x, 0), p.alpha(x, p.height - 1)});
    for (int y = 0; y < p.height; ++y) m = std::max({m, p.alpha(0, y), p.alpha(p.width - 1, y)});
    return m;
}

bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

TEST(ContentPictures, EveryMemberIsAnUncompressedBottomUpTgaOfItsSize) {
    ASSERT_FALSE(showPictures().empty());
    for (const ShowPicture &m : showPictures()) {
        SCOPED_TRACE(m.member);
        Picture p;
        ASSERT_TRUE(decodeTga(readFile(kPictures + m.member), p));
        EXPECT_EQ(p.width, m.width);
        EXPECT_EQ(p.height, m.height);
        EXPECT_TRUE(isPowerOfTwo(p.width) && isPowerOfTwo(p.height)) << "OpenGL 1.1 textures need it";
    }
}

TEST(ContentArchive, HoldsEveryPictureByteForByte) {
    setDebugLogPath(nullptr);
    ASSERT_FALSE(showPictures().empty());
    for (const ShowPicture &m : showPictures()) {
        SCOPED_TRACE(m.member);
        unsigned char *data = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(extractMember(&data, &size, m.member.c_str(), (kData + "demo.taa").c_str(), nullptr), 1);
        std::vector<unsigned char> fromArchive(data, data + size);
        std::free(data);
        EXPECT_TRUE(fromArchive == readFile(kPictures + m.member));
    }
}

// Where the title sequence draws each cut-out on the 640 x 480 display
// (lower-left corners of its quads, turned into top-left pixel positions).
struct Placement {
    const char *name;
    double left, top;
};
const Placement kNameLine[] = {{"t_128x128.tga", 64, 160},      {"a_128x128.tga", 153.6, 160},
                               {"a_128x128.tga", 233.6, 160},   {"lbri_256x128.tga", 304, 160},
                               {"x_64x128.tga", 521.6, 160},    {"produ_256x128.tga", 64, 244},
                               {"ctions_256x128.tga", 320, 244}};
const Placement kPresents[] = {{"pres_256x64.tga", 64, 224}, {"ents_256x64.tga", 320, 224}};

// Which placement's letter covers each screen pixel (alpha above `solid`);
// fails if two placements cover the same pixel.
::testing::AssertionResult compose(const Placement *begin, const Placement *end, int solid, std::vector<int> &owner) {
    owner.assign(640 * 480, -1);
    for (const Placement *pl = begin; pl != end; ++pl) {
        Picture p = load(pl->name);
        int dx = static_cast<int>(std::lround(pl->left)), dy = static_cast<int>(std::lround(pl->top));
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                if (p.alpha(x, y) <= solid) continue;
                int &o = owner[(dy + y) * 640 + dx + x];
                if (o >= 0 && o != pl - begin)
                    return ::testing::AssertionFailure() << pl->name << " at (" << dx + x << ", " << dy + y
                                                         << ") covers " << begin[o].name << " again";
                o = static_cast<int>(pl - begin);
            }
    }
    return ::testing::AssertionSuccess();
}

// The letters of the line between rows y0 and y1, as runs of covered columns.
std::vector<std::pair<int, int>> letterRuns(const std::vector<int> &owner, int y0, int y1) {
    std::vector<std::pair<int, int>> runs;
    int start = -1;
    for (int x = 0; x <= 640; ++x) {
        bool covered = false;
        for (int y = y0; x < 640 && y < y1 && !covered; ++y) covered = owner[y * 640 + x] >= 0;
        if (covered && start < 0) start = x;
        if (!covered && start >= 0) {
            runs.push_back({start, x});
            start = -1;
        }
    }
    return runs;
}

void expectEvenGaps(const std::vector<std::pair<int, int>> &runs, size_t letters) {
    ASSERT_EQ(runs.size(), letters);
    int smallest = 640, largest = 0;
    for (size_t i = 1; i < runs.size(); ++i) {
        int gap = runs[i].first - runs[i - 1].second;
        smallest = std::min(smallest, gap);
        largest = std::max(largest, gap);
    }
    EXPECT_LE(largest - smallest, 3) << "gaps from " << smallest << " to " << largest << " px";
}

TEST(ContentTitle, NameLinesReadEvenlySpacedWithNoLetterDrawnTwice) {
    std::vector<int> owner;
    ASSERT_TRUE(compose(std::begin(kNameLine), std::end(kNameLine), 40, owner));
    // Tubes only (their glow may overlap a neighbour's, as light adds up).
    ASSERT_TRUE(compose(std::begin(kNameLine), std::end(kNameLine), 200, owner));
    expectEvenGaps(letterRuns(owner, 160, 270), 8);  // T A A L B R I X
    expectEvenGaps(letterRuns(owner, 272, 372), 11); // P R O D U C T I O N S
    ASSERT_TRUE(compose(std::begin(kPresents), std::end(kPresents), 200, owner));
    expectEvenGaps(letterRuns(owner, 224, 288), 8); // P R E S E N T S
}

TEST(ContentTitle, NameLinesAreCentredOnTheScreen) {
    std::vector<int> owner;
    ASSERT_TRUE(compose(std::begin(kNameLine), std::end(kNameLine), 128, owner));
    for (auto [y0, y1] : {std::pair{160, 270}, std::pair{272, 372}}) {
        SCOPED_TRACE(y0);
        const auto runs = letterRuns(owner, y0, y1);
        ASSERT_FALSE(runs.empty());
        EXPECT_NEAR((runs.front().first + runs.back().second) / 2.0, 320, 2);
    }
}

TEST(ContentTitle, CutOutsHaveLettersAndNoGlowCutAtTheirEdges) {
    for (const std::string &name : picturesOf({"title", "dot"})) {
        SCOPED_TRACE(name);
        Picture p = load(name);
        EXPECT_GT(countAlphaAbove(p, 200), 150);
        EXPECT_LE(borderAlphaMax(p), 6);
    }
}

TEST(ContentScenes, SpritesAreSoftRoundAndBright) {
    for (const std::string &name : picturesOf({"sprite", "dot"})) {
        SCOPED_TRACE(name);
        Picture p = load(name);
        int cx = p.width / 2, cy = p.height / 2;
        // Drawn additively, a sprite adds alpha times its colour: its centre
        // must add at least a third of full light. (The star sprites' peak is
        // half opaque and white, so that their wide round glow does not wash
        // out the greetings where the star cloud's sparks pass over them.)
        const int brightest = std::max({p.channel(cx, cy, 0), p.channel(cx, cy, 1), p.channel(cx, cy, 2)});
        EXPECT_GE(p.alpha(cx, cy) * brightest / 255, 85);
        EXPECT_GE(brightest, 200) << "a white or light centre";
        EXPECT_LE(borderAlphaMax(p), 12) << "a square edge would show";
    }
}

// What an additive sprite adds at texel position (x, y) (texel centres at
// k + 0.5), filtered as the show's linear filter does: alpha times the
// brightest channel, interpolated between the four nearest texels.
double addedLight(const Picture &p, double x, double y) {
    auto at = [&](int i, int j) {
        i = std::clamp(i, 0, p.width - 1);
        j = std::clamp(j, 0, p.height - 1);
        return p.alpha(i, j) * std::max({p.channel(i, j, 0), p.channel(i, j, 1), p.channel(i, j, 2)}) / 255.0;
    };
    x -= 0.5;
    y -= 0.5;
    const int i = static_cast<int>(std::floor(x)), j = static_cast<int>(std::floor(y));
    const double a = x - i, b = y - j;
    return (1 - a) * (1 - b) * at(i, j) + a * (1 - b) * at(i + 1, j) + (1 - a) * b * at(i, j + 1) +
           a * b * at(i + 1, j + 1);
}

TEST(ContentScenes, SpritesStayRoundWhenMagnified) {
    // The star cloud's nearest sparks are drawn a third of the screen high,
    // twelve pixels to a texel. A core of one or two texels with a ring round
    // it then shows the texel grid: a square halo, brighter along the
    // diagonals than along the axes (the old sprite: 0.39 at 3 texels).
    // Around every screen circle (texel ellipses three quarters as high as
    // wide: the square is shown 4:3 taller) that still adds a tenth of the
    // centre's light, the light may vary by no more than this.
    for (const std::string &name : picturesOf({"sprite"})) {
        SCOPED_TRACE(name);
        Picture p = load(name);
        const double cx = p.width / 2.0, cy = p.height / 2.0, centre = addedLight(p, cx, cy);
        for (double rho = 1; rho < p.width / 2.0; rho += 1) {
            double lo = 1e9, hi = 0;
            for (int step = 0; step < 72; ++step) {
                const double t = step * M_PI / 36;
                const double v = addedLight(p, cx + rho * std::cos(t), cy + 0.75 * rho * std::sin(t));
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            if ((lo + hi) / 2 < centre / 10) break;
            EXPECT_GE(lo / hi, 0.6) << "at " << rho << " texels: " << lo << " to " << hi;
        }
    }
}

TEST(ContentScenes, LargeGlowsAreFaintAndClearAtTheEdges) {
    // 100 of each are added at alpha 0.2, up to 160 units wide: near the eye
    // they cover the screen dozens of times, so a bright picture whites it out.
    for (const std::string &name : picturesOf({"glow"})) {
        SCOPED_TRACE(name);
        Picture p = load(name);
        int cx = p.width / 2, cy = p.height / 2;
        EXPECT_GE(p.alpha(cx, cy), 30) << "invisible";
        EXPECT_LE(p.alpha(cx, cy), 100) << "too bright to stack";
        double added = 0; // what one copy adds, as a share of the picture's area
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) added += p.alpha(x, y) / 255.0 * p.channel(x, y, 0) / 255.0;
        // About 68 screen covers x 0.2 x this share: keep the sum near a third.
        EXPECT_LT(added / (p.width * p.height), 0.03);
        EXPECT_LE(borderAlphaMax(p), 2) << "a square edge would show";
    }
}

TEST(ContentScenes, BigCowIsCutOutCrisplyByItsAlpha) {
    Picture p = load("cow1_256x256.tga");
    double covered = countAlphaAbove(p, 127) / 65536.0;
    EXPECT_GT(covered, 0.35);
    EXPECT_LT(covered, 0.9);
    int partial = countAlphaAbove(p, 20) - countAlphaAbove(p, 235);
    EXPECT_LT(partial, 65536 * 4 / 100) << "soft alpha would fray under the 0.5 alpha test";
    EXPECT_EQ(p.alpha(0, 0) + p.alpha(255, 0), 0);
}

TEST(ContentScenes, BigCowEndsRoundAboveTheGreetings) {
    // At the end of its scene the picture's rows 0 to 255 span the screen from
    // y 60 to 420, and the greetings cover it from about row 190 on.
    Picture p = load("cow1_256x256.tga");
    EXPECT_EQ(countAlphaAbove(p, 127, 0, 200, 256, 256), 0);
    int last = 0, widest = 0;
    for (int y = 0; y < 256; ++y) {
        int width = countAlphaAbove(p, 127, 0, y, 256, y + 1);
        if (width > 0) last = y;
        widest = std::max(widest, width);
    }
    EXPECT_LT(countAlphaAbove(p, 127, 0, last - 4, 256, last - 3), widest / 2) << "a straight cut";
}

TEST(ContentScenes, BigCowShowsBrightFeaturesWhereTheMaskOpensOnTheCloseUp) {
    // In the mask's two windows the cow is drawn 72 times enlarged, 0.14 right
    // and 0.2 down: only columns 54 to 113 and rows 63 to 97 are on screen.
    Picture p = load("cow1_256x256.tga");
    int opaque = 0, white = 0, n = 0;
    for (int y = 63; y < 98; ++y)
        for (int x = 54; x < 114; ++x, ++n) {
            opaque += p.alpha(x, y) > 127;
            white += std::min({p.channel(x, y, 0), p.channel(x, y, 1), p.channel(x, y, 2)}) >= 200;
        }
    EXPECT_EQ(opaque, n) << "the mask would show holes in the cow";
    EXPECT_GT(white, n / 2) << "too dark to show through the mask";
}

// At their most open (37.6 s and 58.4 s) the mask's windows let the cow
// through two soft blobs, about 16 texels across and centred at the same
// texels in both windows (measured with a picture whose colour is its own
// texel position). A feature bigger than its blob shows only as a patch of
// colour; a whole small one reads as what it is. So each blob holds one
// feature whose key colour lies inside the blob (within 7 texels of its
// centre) and nowhere in the ring round it (8 to 12 texels out).
TEST(ContentScenes, BigCowHasAWholeFeatureInEachBlobOfTheMask) {
    enum Kind { Iris, Dark, Yellow };
    auto is = [](Kind kind, int r, int g, int b) {
        switch (kind) {
            case Iris: return b >= 180 && r <= 140;               // the eye's cyan iris
            case Dark: return std::max({r, g, b}) <= 110;         // pupil and lashes
            case Yellow: return r >= 200 && g >= 140 && b <= 120; // the daisy's heart
        }
        return false;
    };
    struct Blob {
        const char *what;
        int u, v;               // the blob's centre texel
        Kind key;               // the colour that must stay inside
        std::vector<Kind> also; // what else the feature shows, inside
    };
    const Blob blobs[] = {{"the left eye", 94, 91, Iris, {Dark}}, {"the daisy", 62, 73, Yellow, {}}};
    Picture p = load("cow1_256x256.tga");
    for (const Blob &blob : blobs) {
        SCOPED_TRACE(blob.what);
        std::map<int, int> inside;
        int keyOutside = 0;
        for (int y = blob.v - 12; y <= blob.v + 12; ++y)
            for (int x = blob.u - 12; x <= blob.u + 12; ++x) {
                const int d = std::max(std::abs(x - blob.u), std::abs(y - blob.v));
                const int r = p.channel(x, y, 0), g = p.channel(x, y, 1), b = p.channel(x, y, 2);
                for (Kind k : {Iris, Dark, Yellow})
                    if (is(k, r, g, b)) {
                        if (d <= 7) ++inside[k];
                        else if (k == blob.key && d >= 8) ++keyOutside;
                    }
            }
        EXPECT_GE(inside[blob.key], 15);
        for (Kind k : blob.also) EXPECT_GE(inside[k], 8) << "kind " << k;
        EXPECT_EQ(keyOutside, 0) << "bigger than its blob";
    }
}

// At 77 s the cow is drawn 37 times enlarged (columns 38 to 151, rows 60 to
// 124 on screen, about six pixels to a texel). The linear filter turns a
// colour edge one texel sharp into a visible staircase there; a drawing made
// for that size changes colour over two or three texels. Measured: the
// largest change between neighbouring opaque texels in any channel, at its
// 99th percentile (the old drawing's thin tubes and outlines: 157).
TEST(ContentScenes, BigCowStaysSmoothWhenMagnified) {
    Picture p = load("cow1_256x256.tga");
    std::vector<int> steps;
    for (int y = 60; y < 125; ++y)
        for (int x = 38; x < 152; ++x)
            for (auto [nx, ny] : {std::pair{x + 1, y}, std::pair{x, y + 1}}) {
                if (p.alpha(x, y) < 255 || p.alpha(nx, ny) < 255) continue; // the alpha test's edge
                int step = 0;
                for (int c = 0; c < 3; ++c) step = std::max(step, std::abs(p.channel(x, y, c) - p.channel(nx, ny, c)));
                steps.push_back(step);
            }
    ASSERT_GT(steps.size(), 10000u);
    std::sort(steps.begin(), steps.end());
    const int p99 = steps[steps.size() * 99 / 100];
    std::printf("big cow at 77 s: neighbouring texels differ by at most %d (99th percentile), %d (largest)\n", p99,
                steps.back());
    EXPECT_LE(p99, 112);
}

TEST(ContentScenes, LittleCowIsBrightLinesNotFills) {
    Picture p = load("little_cow_128x128.tga");
    double covered = countAlphaAbove(p, 128) / (128.0 * 128.0);
    EXPECT_GT(covered, 0.03);
    EXPECT_LT(covered, 0.4);
    long bright = 0, n = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            if (p.alpha(x, y) > 128) {
                bright += std::max({p.channel(x, y, 0), p.channel(x, y, 1), p.channel(x, y, 2)});
                ++n;
            }
    EXPECT_GT(bright / std::max(1L, n), 180);
    EXPECT_EQ(p.alpha(64, 64 - 40), 0) << "the forehead is open, not filled";
}

TEST(ContentScenes, GreetingsKeepTheirTextInTheVisibleTopRows) {
    for (const std::string &name : picturesOf({"greetings"})) {
        SCOPED_TRACE(name);
        Picture p = load(name);
        EXPECT_GT(countAlphaAbove(p, 128, 0, 0, 256, 120), 2000);
        EXPECT_EQ(countAlphaAbove(p, 0, 0, 122, 256, 256), 0);
    }
}

TEST(ContentScenes, LogoHalvesMeetAndTheForegroundLightsTheBackground) {
    for (const char *layer : {"kvorbk", "kvor"}) {
        SCOPED_TRACE(layer);
        Picture left = load(std::string(layer) + "_left_256x256.tga");
        Picture right = load(std::string(layer) + "_right_256x256.tga");
        EXPECT_GT(countAlphaAbove(left, 128), 2000);
        EXPECT_GT(countAlphaAbove(right, 128), 2000);
        int seamRows = 0; // the M runs across the centre line
        for (int y = 0; y < 256; ++y) seamRows += left.alpha(255, y) > 128 && right.alpha(0, y) > 128;
        EXPECT_GT(seamRows, 5);
    }
    for (const char *side : {"left", "right"}) {
        Picture back = load(std::string("kvorbk_") + side + "_256x256.tga");
        Picture front = load(std::string("kvor_") + side + "_256x256.tga");
        int outside = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) outside += front.alpha(x, y) > 128 && back.alpha(x, y) < 128;
        EXPECT_EQ(outside, 0) << side;
    }
}

TEST(ContentScenes, LogoBackLayerAloneShowsSevenSeparateLetters) {
    // The back layer is shown alone half of the time: its tubes must not run
    // together. Columns where the tubes are lit, across both halves.
    Picture left = load("kvorbk_left_256x256.tga"), right = load("kvorbk_right_256x256.tga");
    int runs = 0;
    bool inRun = false;
    for (int x = 0; x < 512; ++x) {
        const Picture &half = x < 256 ? left : right;
        bool lit = false;
        for (int y = 0; y < 256 && !lit; ++y) lit = half.alpha(x % 256, y) > 200;
        runs += lit && !inRun;
        inRun = lit;
    }
    EXPECT_EQ(runs, 7) << "V E L M O R A";
}

// Decoded music, interleaved 16-bit stereo.
struct Music {
    long rate = 0;
    int channels = 0;
    std::vector<short> samples;
};

Music decode(const std::string &path) {
    Music m;
    mpg123_init();
    int err = 0;
    mpg123_handle *h = mpg123_new(nullptr, &err);
    if (!h) return m;
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    if (mpg123_open(h, path.c_str()) == MPG123_OK) {
        int encoding = 0;
        mpg123_getformat(h, &m.rate, &m.channels, &encoding);
        if (encoding == MPG123_ENC_SIGNED_16) {
            std::vector<unsigned char> buffer(1 << 16);
            size_t done = 0;
            int r;
            do {
                r = mpg123_read(h, buffer.data(), buffer.size(), &done);
                const short *s = reinterpret_cast<const short *>(buffer.data());
                m.samples.insert(m.samples.end(), s, s + done / 2);
            } while (r == MPG123_OK);
        }
        mpg123_close(h);
    }
    mpg123_delete(h);
    return m;
}

// The frame of a music position, and of a beat of the music's grid.
long frameAt(int32_t bytes) { return bytes / 4; }
long frameOfBeat(double beat) {
    return frameAt(schedule::kFirstBeat) + std::lround(beat * schedule::kBytesPerBeat / 4);
}
double beatAt(int32_t bytes) { return static_cast<double>(bytes - schedule::kFirstBeat) / schedule::kBytesPerBeat; }

double energy(const Music &m, long from, long frames) {
    double e = 0;
    for (long f = from; f < from + frames; ++f) {
        double l = m.samples[2 * f], r = m.samples[2 * f + 1];
        e += l * l + r * r;
    }
    return e / frames;
}

TEST(ContentMusic, DecodesToTwoMinutesOfUnclippedStereoWithHitsOnTheCueBeats) {
    Music m = decode(kData + "kvor.mp3");
    ASSERT_EQ(m.rate, 44100);
    ASSERT_EQ(m.channels, 2);
    long frames = static_cast<long>(m.samples.size() / 2);
    EXPECT_GE(frames, 117L * 44100);
    int peak = 0;
    for (short s : m.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_LT(peak, 32000) << "clipped or too close to full scale";
    // Beat n starts at frame 10812 + 25000 n. Before beat 0 there is silence,
    // and a bell strikes on it; some of the show's turns open with a hit after
    // a quieter beat, so the 40 ms after each is far louder than the 40 ms
    // before (ending 20 ms early: MP3 smears a hit's attack a few milliseconds
    // back). A wrong tempo, offset or encoder delay moves the hits away.
    int early = 0;
    for (long f = 0; f < frameOfBeat(0) - 112; ++f)
        early = std::max({early, std::abs(int(m.samples[2 * f])), std::abs(int(m.samples[2 * f + 1]))});
    EXPECT_LT(early, 40);
    EXPECT_GT(std::sqrt(energy(m, frameOfBeat(0), 441)), 300.0);
    for (long f : {frameAt(schedule::kTunnelApproachFrom), frameAt(schedule::kTitleSecondLetter),
                   frameAt(schedule::kLittleCowEnd), frameAt(schedule::kMaskOpensAgainFrom),
                   frameAt(schedule::kTitleEnd), frameOfBeat(192)}) {
        EXPECT_GT(energy(m, f, 1764), 3.0 * energy(m, f - 2646, 1764)) << "frame " << f;
    }
    // After the close, the tail is quiet.
    long tail = frameOfBeat(207);
    ASSERT_LT(tail + 44100, frames);
    EXPECT_LT(std::sqrt(energy(m, tail, 44100)), 300.0) << "beat 207 on is not quiet";
}

TEST(ContentMusic, HasNoDcAndClosesBeforeTheShowStops) {
    Music m = decode(kData + "kvor.mp3");
    long frames = static_cast<long>(m.samples.size() / 2);
    ASSERT_GT(frames, frameOfBeat(207));
    double sum[2] = {0, 0};
    for (long f = 0; f < frames; ++f) sum[0] += m.samples[2 * f], sum[1] += m.samples[2 * f + 1];
    for (double s : sum) EXPECT_LT(20.0 * std::log10(std::fabs(s / frames) / 32768.0 + 1e-12), -70.0) << "DC";
    // The show stops at beat 195: the last chord has struck by 193 and rings
    // down, so no half beat after 193 is louder than the one before it and the
    // last half beat is at least 20 dB under the show's mean level.
    const double end = beatAt(schedule::kShowEnd);
    double mean = energy(m, frameOfBeat(0), frameOfBeat(end) - frameOfBeat(0));
    for (double beat = 193.5; beat < end; beat += 0.5)
        EXPECT_LT(energy(m, frameOfBeat(beat), 12500), energy(m, frameOfBeat(beat - 0.5), 12500)) << "beat " << beat;
    EXPECT_LT(10.0 * std::log10(energy(m, frameOfBeat(end - 0.5), 12500) / mean), -20.0);
}

// A fourth-order Butterworth filter (two RBJ biquads), low- or high-pass.
// Written here apart from kvor-synth's own filters (tools/kvor-synth/Mix.cpp
// cuts the lows and the low side with biquads of the same design) on
// purpose: the instrument must not share a mistake with what it measures.
struct Butterworth {
    struct Biquad {
        double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
        double run(double x) {
            double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    } stage[2];
    Butterworth(double hz, bool high) {
        const double q[2] = {0.5412, 1.3066};
        for (int i = 0; i < 2; ++i) {
            double w = 2.0 * M_PI * hz / 44100.0, alpha = std::sin(w) / (2.0 * q[i]), c = std::cos(w);
            double a0 = 1.0 + alpha, g = high ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
            stage[i] = {g / a0, (high ? -2.0 : 2.0) * g / a0, g / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
        }
    }
    double run(double x) { return stage[1].run(stage[0].run(x)); }
};

// The energy of the decoded music through two such filters in series (48 dB
// an octave, so that the kick's 50 Hz does not leak under 30 Hz), on its mid
// ((L + R) / 2) or side ((L - R) / 2) signal or on both channels.
enum class Signal { channels, mid, side };
double filteredEnergy(const Music &m, double hz, bool high, Signal signal) {
    Butterworth f[2][2] = {{Butterworth(hz, high), Butterworth(hz, high)},
                           {Butterworth(hz, high), Butterworth(hz, high)}};
    double e = 0;
    for (size_t i = 0; i + 1 < m.samples.size(); i += 2) {
        double l = m.samples[i], r = m.samples[i + 1];
        double a = signal == Signal::channels ? l : signal == Signal::mid ? (l + r) / 2 : (l - r) / 2;
        double y = f[0][1].run(f[0][0].run(a));
        e += y * y;
        if (signal == Signal::channels) {
            y = f[1][1].run(f[1][0].run(r));
            e += y * y;
        }
    }
    return e;
}

TEST(ContentMusic, HasACleanMonoLowEndUnderAWideImage) {
    Music m = decode(kData + "kvor.mp3");
    ASSERT_GT(m.samples.size(), 44100u * 2);
    auto db = [](double a, double b) { return 10.0 * std::log10(a / b); };
    const double subsonic =
        db(filteredEnergy(m, 30, false, Signal::channels), filteredEnergy(m, 30, true, Signal::channels));
    EXPECT_LT(subsonic, -20.0) << "energy under 30 Hz against the rest";
    const double lowSide = db(filteredEnergy(m, 100, false, Signal::side), filteredEnergy(m, 100, false, Signal::mid));
    EXPECT_LT(lowSide, -30.0) << "side against mid under 100 Hz: the bass is not mono";
    const double width = db(filteredEnergy(m, 150, true, Signal::side), filteredEnergy(m, 150, true, Signal::mid));
    EXPECT_GT(width, -8.0) << "side against mid above 150 Hz: the image is narrow";
    std::printf("under 30 Hz %.1f dB, side/mid under 100 Hz %.1f dB, above 150 Hz %.1f dB\n", subsonic, lowSide, width);
}

// The cues the music marks, in order: the schedule's table (the score's cue
// lines are held to it by the schedule's own test).
std::vector<int32_t> markedCues() {
    std::vector<int32_t> cues;
    for (const schedule::Cue &cue : schedule::kCues)
        if (cue.marked) cues.push_back(cue.position);
    return cues;
}
const std::vector<int32_t> kCues = markedCues();

TEST(ContentMusic, AtEveryCueSomethingStandsOutAndArrives) {
    FILE *f = std::fopen(VELMORA_BINARY_DIR "/content/kvor-cues.tsv", "r");
    ASSERT_NE(f, nullptr) << "the render writes content/kvor-cues.tsv";
    char line[512];
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    size_t row = 0;
    while (std::fgets(line, sizeof line, f)) {
        double beat = 0, band = 0, margin = 0, percentile = 0, arrival = 0;
        char name[256], events[256];
        ASSERT_EQ(std::sscanf(line, "%lf\t%255[^\t]\t%255[^\t]\t%lf\t%lf\t%lf\t%lf", &beat, name, events, &band,
                              &margin, &percentile, &arrival),
                  7)
            << line;
        ASSERT_LT(row, std::size(kCues));
        SCOPED_TRACE(line);
        EXPECT_NEAR(beat, beatAt(kCues[row]), 1e-9);
        EXPECT_GE(margin, 6.0) << "its own events are masked";
        EXPECT_GE(arrival, 6.0) << "nothing arrives: no band rises over the same slot of the beats before";
        ++row;
    }
    std::fclose(f);
    EXPECT_EQ(row, std::size(kCues));
}

// Where the picture cannot turn on a cue, the music's weight moves to where
// it does (docs/pictures.md, measured on the frames): the mask opened at beat
// 96 first lets the cow through at 55.05 s (beat 96.7; 9.5 % of the screen
// by beat 97.5), and the cow zooming out from beat 124 first shows at 71.6 s
// (beat 125.9), its eye at 72.0 s (beat 126.6). Around each, the half beat
// where the most arrives (kvor-synth's measure, Measure.h) lies in that
// turn, at least 3 dB over every other half beat around it, the cues
// included: the cue is marked, the turn is hit.
TEST(ContentMusic, TheWeightFallsWhereThePictureTurns) {
    FILE *f = std::fopen(VELMORA_BINARY_DIR "/content/kvor-arrivals.tsv", "r");
    ASSERT_NE(f, nullptr) << "the render writes content/kvor-arrivals.tsv";
    char line[256];
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::vector<std::pair<double, double>> arrivals; // beat, dB
    while (std::fgets(line, sizeof line, f)) {
        double beat = 0, db = 0;
        ASSERT_EQ(std::sscanf(line, "%lf\t%lf", &beat, &db), 2) << line;
        arrivals.push_back({beat, db});
    }
    std::fclose(f);
    struct Turn {
        double from, to;         // the half beats looked at
        double turnFrom, turnTo; // where the picture turns
    };
    for (Turn t : {Turn{95, 99, 96.5, 97.5}, Turn{123, 128, 125.5, 127}}) {
        double at = -1, most = -99, elsewhere = -99;
        std::string figures;
        for (auto [beat, db] : arrivals) {
            if (beat < t.from || beat >= t.to) continue;
            char one[32];
            std::snprintf(one, sizeof one, " %g:%.1f", beat, db);
            figures += one;
            if (db > most) most = db, at = beat;
        }
        for (auto [beat, db] : arrivals)
            if (beat >= t.from && beat < t.to && (beat < t.turnFrom || beat > t.turnTo))
                elsewhere = std::max(elsewhere, db);
        std::printf("beats %g-%g, arrival in dB at each half beat:%s\n", t.from, t.to, figures.c_str());
        ASSERT_GE(at, 0) << "no half beats from " << t.from << " in the table";
        EXPECT_GE(at, t.turnFrom) << "the most arrives at beat " << at << ", before the picture turns";
        EXPECT_LE(at, t.turnTo) << "the most arrives at beat " << at << ", after the picture has turned";
        EXPECT_GE(most - elsewhere, 3.0) << "the turn's arrival (" << most << " dB at beat " << at
                                         << ") does not stand over the rest around it (" << elsewhere << " dB)";
    }
}

// The form (kvor-synth's measure, Measure.h): stops are rare and chosen, the
// grooves are long, the motif comes back often enough to be remembered as a
// hook (released music states its hook many times: docs/music.md), and the
// climax lifts the lead over the drop. Lead bars may repeat: loops that
// persist and return are what music people make sounds like.
TEST(ContentMusic, TheFormHasFewChosenStopsLongGroovesAndAHook) {
    FILE *f = std::fopen(VELMORA_BINARY_DIR "/content/kvor-form.tsv", "r");
    ASSERT_NE(f, nullptr) << "the render writes content/kvor-form.tsv";
    char line[512];
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::vector<std::string> fills;
    std::vector<double> longStretches, dropBars, climaxBars;
    int motifs = 0;
    double firstDrop = 0;
    const double drop = beatAt(schedule::kLittleCowEnd), climax = beatAt(schedule::kCowZoomFrom);
    while (std::fgets(line, sizeof line, f)) {
        char kind[32], detail[256];
        double beat = 0, beats = 0, value = 0;
        ASSERT_EQ(std::sscanf(line, "%31[^\t]\t%lf\t%lf\t%lf\t%255[^\t\n]", kind, &beat, &beats, &value, detail), 5)
            << line;
        SCOPED_TRACE(line);
        const std::string k = kind;
        if (k == "stop") {
            EXPECT_GE(beats, 1.0) << "a stop shorter than a beat sounds like a drop-out";
            bool atCue = false;
            for (int32_t cue : kCues) atCue |= std::fabs(beatAt(cue) - beat) < 1e-9;
            EXPECT_TRUE(atCue) << "a stop where the picture does not turn";
            EXPECT_EQ(std::count(fills.begin(), fills.end(), detail), 0) << "two stops filled by the same sound";
            fills.push_back(detail);
        } else if (k == "stretch") {
            if (beat == drop) firstDrop = beats;
            if (beats >= 24) longStretches.push_back(beat);
        } else if (k == "motif") {
            ++motifs;
        } else if (k == "bar") {
            if (beat >= drop && beat < drop + 16) dropBars.push_back(value);
            if (beat >= climax && beat < climax + 23) climaxBars.push_back(value);
        }
    }
    std::fclose(f);
    EXPECT_LE(fills.size(), 3u) << "stops";
    EXPECT_GE(firstDrop, 16.0) << "the first drop is cut short";
    EXPECT_GE(longStretches.size(), 2u) << "stretches of 24 beats or more with drums and bass together";
    EXPECT_GE(motifs, 4) << "the hook is stated too rarely to be remembered";
    ASSERT_FALSE(dropBars.empty());
    ASSERT_FALSE(climaxBars.empty());
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    EXPECT_GE(median(climaxBars) - median(dropBars), 5.0) << "the climax's lead is not lifted over the drop's";
}

// The lead stands over every other instrument in its main octave wherever it
// carries the tune (kvor-synth's measure, Measure.h): at least 3 dB over the
// loudest other bus and as loud as all of them together. The stretches it
// finds include the three where the lead plays the motif in full: the drop,
// the climax and the final chorus.
TEST(ContentMusic, TheLeadIsOnTopWhereItCarriesTheTune) {
    FILE *f = std::fopen(VELMORA_BINARY_DIR "/content/kvor-lead.tsv", "r");
    ASSERT_NE(f, nullptr) << "the render writes content/kvor-lead.tsv";
    char line[512];
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::vector<std::pair<double, double>> stretches;
    while (std::fgets(line, sizeof line, f)) {
        double from = 0, to = 0, band = 0, overBus = 0, overRest = 0;
        char bus[64];
        ASSERT_EQ(std::sscanf(line, "%lf\t%lf\t%lf\t%63[^\t]\t%lf\t%lf", &from, &to, &band, bus, &overBus, &overRest),
                  6)
            << line;
        SCOPED_TRACE(line);
        EXPECT_GE(overBus, 3.0) << "the " << bus << " competes with the lead";
        EXPECT_GE(overRest, 0.0) << "the rest of the mix covers the lead";
        stretches.push_back({from, to});
    }
    std::fclose(f);
    for (double beat : {beatAt(schedule::kLittleCowEnd), beatAt(schedule::kCowZoomFrom), 183.0}) {
        bool covered = false;
        for (auto [from, to] : stretches) covered |= from <= beat && beat + 4 <= to;
        EXPECT_TRUE(covered) << "no lead stretch from beat " << beat;
    }
}

} // namespace
