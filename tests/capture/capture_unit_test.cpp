// The capture's parts that need no display: its command line, the parts of
// the show it reports by, PNG files and the storyboard's layout and labels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Options.h"
#include "Png.h"
#include "ShowParts.h"
#include "Storyboard.h"

using namespace capture;

namespace {

bool parse(std::vector<std::string> args, Options &o, std::string &error) {
    args.insert(args.begin(), "velmora-capture");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    o = Options();
    return parseOptions(static_cast<int>(argv.size()), argv.data(), o, error);
}

} // namespace

TEST(CaptureOptions, ReadsEveryOption) {
    Options o;
    std::string error;
    ASSERT_TRUE(parse({"--storyboard", "s.png", "--fps", "30", "--from", "2.5", "--to", "9", "--size", "320x240",
                       "--at", "7,1.5,7", "--columns", "3", "--stats", "st", "--data", "d", "--quiet"},
                      o, error))
        << error;
    EXPECT_EQ(o.output, Output::Storyboard);
    EXPECT_EQ(o.path, "s.png");
    EXPECT_EQ(o.fps, 30);
    EXPECT_DOUBLE_EQ(o.from, 2.5);
    EXPECT_DOUBLE_EQ(o.to, 9);
    EXPECT_EQ(o.width, 320);
    EXPECT_EQ(o.height, 240);
    EXPECT_EQ(o.at, (std::vector<double>{1.5, 7})); // sorted, duplicates dropped
    EXPECT_EQ(o.columns, 3);
    EXPECT_EQ(o.statsPath, "st");
    EXPECT_EQ(o.dataDir, "d");
    EXPECT_TRUE(o.quiet);

    ASSERT_TRUE(parse({"--video", "v.mp4"}, o, error));
    EXPECT_EQ(o.fps, 60);
    EXPECT_LT(o.to, 0); // to the end of the show
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 480);
}

// `count` positions a tenth of a second apart (all within the show's music).
std::string manyPositions(int count) {
    std::string list = "0";
    for (int i = 1; i < count; ++i) list += "," + std::to_string(i / 10.0);
    return list;
}

TEST(CaptureOptions, RefusesBadCommandLines) {
    const std::vector<std::vector<std::string>> bad = {
        {},                                    // no output
        {"--video", "a.mp4", "--frames", "d"}, // two outputs
        {"--video"},                           // missing value
        {"--video", ""},                       // empty name
        {"--frames", "d", "--fps", "0"},
        {"--frames", "d", "--fps", "29.97"},
        {"--frames", "d", "--fps", "60x"},
        {"--frames", "d", "--from", "-1"},
        {"--frames", "d", "--from", "5", "--to", "5"},
        {"--frames", "d", "--size", "640"},
        {"--frames", "d", "--size", "8x8"},
        {"--video", "v.mp4", "--size", "641x480"}, // H.264 in yuv420p needs even sizes
        {"--frames", "d", "--at", "1,,2"},
        {"--frames", "d", "--at", "-3"},
        {"--video", "v.mp4", "--at", "3"}, // --at picks frames, a video has them all
        {"--frames", "d", "--every", "0"},
        {"--frames", "d", "--bogus"},
        {"--frames", "d", "--fps", "1e300"}, // out of range, not converted
        {"--frames", "d", "--from", "1e400"},
        {"--frames", "d", "--to", "nan"},
        {"--frames", "d", "--size", "4294967297x480"},
        {"--storyboard", "s.png", "--every", "1e-300"}, // unbounded positions
        {"--storyboard", "s.png", "--every", "0.11"},   // 1008 positions, one too many
        {"--frames", "d", "--at", manyPositions(1001)},
        {"--storyboard", "s.png", "--size", "4096x4096"}, // 23 frames held: 1.1 GiB
    };
    for (const auto &args : bad) {
        Options o;
        std::string error;
        std::string joined;
        for (const auto &a : args) joined += a + " ";
        EXPECT_FALSE(parse(args, o, error)) << joined;
        EXPECT_FALSE(error.empty()) << joined;
    }
    // The bounds themselves are allowed.
    Options o;
    std::string error;
    EXPECT_TRUE(parse({"--storyboard", "s.png", "--every", "0.111"}, o, error)) << error;
    EXPECT_EQ(storyboardPositions(0.111), 999);
    EXPECT_TRUE(parse({"--frames", "d", "--at", manyPositions(1000)}, o, error)) << error;
}

// A range after the show's end used to render all 6,948 frames and write none
// (with status 0 for --null): it is a usage error now, told before anything
// runs, naming how long the show lasts. The show's last frame at 60 fps is
// frame 6947 (115.783 s: the music starts at 299 / 60 s and ends the show at
// 19543248 / 176400 = 110.789 s; a capture from 115.78 writes that one
// frame); at 25 fps frame 3069 (122.76 s).
TEST(CaptureOptions, RefusesARangePastTheShowsEnd) {
    const struct {
        std::vector<std::string> args;
        const char *error; // empty: accepted
    } cases[] = {
        {{"--null", "--from", "200", "--to", "201"},
         "--from 200 is past the end of the show: at 60 fps its last frame is at 115.783 s"},
        {{"--frames", "d", "--from", "115.8"}, "its last frame is at 115.783 s"},
        {{"--frames", "d", "--from", "115.78"}, ""}, // the last frame
        {{"--frames", "d", "--from", "122.8", "--fps", "25"}, "at 25 fps its last frame is at 122.760 s"},
        {{"--frames", "d", "--from", "122.76", "--fps", "25"}, ""},
        // The last frame shows 110.8 s of music (position 19545120) at 60 fps.
        {{"--frames", "d", "--at", "50,110.81"},
         "--at 110.81 is past the end of the show: at 60 fps its last frame shows 110.800 s of music"},
        {{"--storyboard", "s.png", "--at", "110.8"}, ""},
    };
    for (const auto &c : cases) {
        Options o;
        std::string error;
        const bool ok = parse(c.args, o, error);
        EXPECT_EQ(ok, !*c.error) << c.args[2] << " " << c.args[3] << ": " << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// The parts the capture reports by follow the frame driver's bounds, with the
// scenes it runs there (in its order), whatever table states them.
TEST(CaptureShowParts, FollowTheFrameDriversBounds) {
    const struct {
        int32_t pos;
        const char *name;
        const char *scenes;
    } cases[] = {
        {-1, "silent", "clear only"},
        {0, "intro", "little cow + stars"},
        {3543247, "intro", "little cow + stars"},
        {3543248, "title", "little cow + title + stars"},
        {5243247, "title", "little cow + title + stars"},
        {5243248, "title-gap", "title + stars"}, // neither cow scene
        {5243249, "title-cow", "title + cow + stars"},
        {12543248, "cow", "cow + stars"},
        {16043248, "greetings", "cow + stars + greetings"},
        {16743248, "blue-stars", "cow + stars + greetings + blue stars"},
        {18243247, "blue-stars", "cow + stars + greetings + blue stars"},
        {18243248, "logo", "logo + stars + blue stars"},
        {19543248, "logo", "logo + stars + blue stars"},
        {20543248, "silent", "clear only"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(partName(partSlot(c.pos)), c.name) << c.pos;
        EXPECT_EQ(partScenes(partSlot(c.pos)), c.scenes) << c.pos;
    }
    // Before and after the show share one slot, reported first, then each part once.
    EXPECT_EQ(partSlot(-1), partSlot(20543248));
    size_t count = 0;
    const size_t *slots = slotsInOrder(count);
    std::string names;
    for (size_t i = 0; i < count; ++i) names += std::string(partName(slots[i])) + " ";
    EXPECT_EQ(names, "silent intro title title-gap title-cow cow greetings blue-stars logo ");
}

TEST(CapturePng, RoundTripsAndWritesTheSameBytesTwice) {
    RgbImage image(7, 5);
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 37);
    char dir[] = "/tmp/capture-png-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string a = std::string(dir) + "/a.png", b = std::string(dir) + "/b.png";
    std::string error;
    ASSERT_TRUE(writePng(a, image, error)) << error;
    ASSERT_TRUE(writePng(b, image, error)) << error;
    RgbImage back;
    ASSERT_TRUE(readPng(a, back, error)) << error;
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 5);
    EXPECT_EQ(back.pixels, image.pixels);
    FILE *fa = fopen(a.c_str(), "rb"), *fb = fopen(b.c_str(), "rb");
    std::vector<char> ba(4096), bb(4096);
    ba.resize(fread(ba.data(), 1, ba.size(), fa));
    bb.resize(fread(bb.data(), 1, bb.size(), fb));
    fclose(fa);
    fclose(fb);
    EXPECT_EQ(ba, bb);

    EXPECT_FALSE(writePng(std::string(dir) + "/missing/x.png", image, error));
    EXPECT_FALSE(readPng(std::string(dir) + "/none.png", back, error));
    FILE *junk = fopen((std::string(dir) + "/junk.png").c_str(), "wb");
    fputs("not a png", junk);
    fclose(junk);
    EXPECT_FALSE(readPng(std::string(dir) + "/junk.png", back, error));
    EXPECT_NE(error.find("not a readable PNG"), std::string::npos);
    std::system((std::string("rm -rf ") + dir).c_str());
}

TEST(CaptureStoryboard, LaysOutLabelledHalfSizeTiles) {
    EXPECT_EQ(tileLabel(2205000), "12.50 s  2205000");
    EXPECT_EQ(tileLabel(-1), "no music");

    // Five 640 x 480 frames of distinct flat colours in three columns.
    std::vector<StoryboardTile> tiles;
    for (int i = 0; i < 5; ++i) {
        RgbImage frame(640, 480);
        for (size_t p = 0; p < frame.pixels.size(); p += 3) frame.pixels[p] = static_cast<uint8_t>(40 * (i + 1));
        tiles.push_back({frame, i * 176400, i});
    }
    const RgbImage sheet = makeStoryboard(tiles, 3);
    const int cellW = 320 + 4, cellH = 240 + (7 * 2 + 8) + 4;
    EXPECT_EQ(sheet.width, 3 * cellW + 4);
    EXPECT_EQ(sheet.height, 2 * cellH + 4);
    for (int i = 0; i < 5; ++i) {
        const int x0 = 4 + (i % 3) * cellW, y0 = 4 + (i / 3) * cellH;
        // The tile's picture, shrunk, in its place.
        EXPECT_EQ(sheet.at(x0 + 160, y0 + 120)[0], 40 * (i + 1)) << i;
        EXPECT_EQ(sheet.at(x0 + 319, y0 + 239)[0], 40 * (i + 1)) << i;
        // Some label pixels are lit below it.
        int lit = 0;
        for (int y = y0 + 240; y < y0 + 240 + 22; ++y)
            for (int x = x0; x < x0 + 320; ++x) lit += sheet.at(x, y)[1] > 200;
        EXPECT_GT(lit, 50) << i;
    }
}
