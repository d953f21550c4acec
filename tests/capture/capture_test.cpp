// velmora-capture run as a user runs it, on a data folder made by the test
// (tests/capture/CaptureData.h), always on its own Xvfb (DISPLAY is removed):
// golden frames, repeatable frames, exact skipping with --from, the video's
// streams and sound sync, the storyboard and the errors a user can cause.
//
// Golden references live in tests/capture/golden/ and are rewritten only by
// scripts/update-golden.sh (which sets VELMORA_UPDATE_GOLDEN=1 for this test).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CaptureData.h"
#include "Png.h"

using capture::RgbImage;

namespace {

std::string gDataDir;
std::string gOut;

std::string cwd() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : ".";
}

std::string readFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Runs a shell command line; its exit status (-1 when it did not run).
int shell(const std::string &command) {
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the tool in the test data folder; the output (console and messages)
// goes to `log`.
int runCapture(const std::string &args, const std::string &log, const std::string &env = "") {
    return shell(env + " " + CAPTURE_TOOL + " --quiet --data " + gDataDir + " " + args + " > " + log + " 2>&1");
}

// One row of a frames.tsv index.
struct IndexRow {
    std::string file;
    long frame;
    double time;
    long pos;
    std::string window;
};

std::vector<IndexRow> readIndex(const std::string &dir) {
    std::vector<IndexRow> rows;
    std::ifstream f(dir + "/frames.tsv");
    std::string line;
    std::getline(f, line); // header
    while (std::getline(f, line)) {
        std::istringstream s(line);
        IndexRow r;
        s >> r.file >> r.frame >> r.time >> r.pos >> r.window;
        rows.push_back(r);
    }
    return rows;
}

RgbImage loadPng(const std::string &path) {
    RgbImage image;
    std::string error;
    EXPECT_TRUE(capture::readPng(path, image, error)) << error;
    return image;
}

class CaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Always the tool's own Xvfb and Mesa, never a desktop's display.
        unsetenv("DISPLAY");
        unsetenv("VELMORA_START_AT");
        gDataDir = cwd() + "/capture-data";
        gOut = cwd() + "/capture-out";
        shell("rm -rf '" + gOut + "' && mkdir -p '" + gOut + "'");
        std::string error;
        ASSERT_TRUE(makeCaptureData(gDataDir, error)) << error;
    }

    std::string out(const std::string &name) { return gOut + "/" + name; }
    std::string log(const std::string &name) { return gOut + "/" + name + ".log"; }
    void expectRan(int status, const std::string &name) { EXPECT_EQ(status, 0) << readFile(log(name)); }
};

// One golden frame per distinct set of running scenes, at a music second well
// inside its window; each is named after its part (golden/PART.png), so a
// part added to the show adds a file and renames none.
struct Golden {
    double at;
    const char *window;
};
const Golden kGolden[] = {
    {10, "intro"}, {24, "title"}, {50, "title-cow"}, {80, "cow"}, {93, "greetings"}, {99, "blue-stars"}, {107, "logo"},
};

// A frame matches its reference when at most 0.1% of its pixels differ by
// more than 24 in some channel: room for rounding in another build of the
// software renderer, none for a scene that moved, vanished or changed colour.
constexpr int kChannelTolerance = 24;
constexpr double kPixelShare = 0.001;

TEST_F(CaptureTest, GoldenFramesMatchTheReferences) {
    std::string at;
    for (const Golden &g : kGolden) at += (at.empty() ? "" : ",") + std::to_string(g.at);
    const std::string dir = out("golden");
    expectRan(runCapture("--fps 30 --frames " + dir + " --at " + at, log("golden")), "golden");
    const std::vector<IndexRow> rows = readIndex(dir);
    ASSERT_EQ(rows.size(), std::size(kGolden));
    const bool update = std::getenv("VELMORA_UPDATE_GOLDEN") != nullptr;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Golden &g = kGolden[i];
        // The frame is the first at or after the position (30 fps: 5880 bytes a frame).
        EXPECT_GE(rows[i].pos, std::lround(g.at * 176400)) << g.window;
        EXPECT_LT(rows[i].pos, std::lround(g.at * 176400) + 5880 + 1) << g.window;
        EXPECT_EQ(rows[i].window, g.window);
        for (size_t j = 0; j < i; ++j) ASSERT_STRNE(kGolden[j].window, g.window) << "one golden frame a part";
        const std::string name = std::string("/") + g.window + ".png";
        const std::string reference = std::string(GOLDEN_DIR) + name;
        const std::string actual = dir + "/" + rows[i].file;
        if (update) {
            shell("mkdir -p " GOLDEN_DIR " && cp '" + actual + "' '" + reference + "'");
            std::printf("updated %s\n", reference.c_str());
            continue;
        }
        ASSERT_TRUE(exists(reference)) << reference << " is missing: run scripts/update-golden.sh";
        const RgbImage want = loadPng(reference), got = loadPng(actual);
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        RgbImage diff(got.width, got.height);
        long differing = 0;
        for (size_t p = 0; p < got.pixels.size(); p += 3) {
            int worst = 0;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(got.pixels[p + c] - want.pixels[p + c]));
            if (worst > kChannelTolerance) {
                ++differing;
                diff.pixels[p] = 255;
            }
        }
        const long allowed = std::lround(kPixelShare * got.width * got.height);
        if (differing > allowed) {
            std::string error;
            capture::writePng(dir + "/diff" + name, diff, error);
        }
        EXPECT_LE(differing, allowed) << g.window << ": " << differing << " pixels differ from " << reference
                                      << " (frame " << actual << ", differences in " << dir << "/diff" << name << ")";
    }
}

// Two captures of the same range give the same bytes, and a range reached by
// skipping (--from) gives the frames of a capture that drew every frame
// before it. The range spans the music's start after the 300th frame.
TEST_F(CaptureTest, FramesAreRepeatableAndSkippingIsExact) {
    const std::string args = " --size 320x240 --to 5.1";
    expectRan(runCapture("--frames " + out("full") + args, log("full")), "full");
    expectRan(runCapture("--frames " + out("skip1") + args + " --from 4.9", log("skip1")), "skip1");
    expectRan(runCapture("--frames " + out("skip2") + args + " --from 4.9", log("skip2")), "skip2");
    const std::vector<IndexRow> rows = readIndex(out("skip1"));
    ASSERT_EQ(rows.size(), 12u); // frames 294 to 305
    EXPECT_EQ(rows.front().frame, 294);
    EXPECT_EQ(rows.back().frame, 305);
    EXPECT_EQ(rows[5].pos, 0); // frame 299: the music is started after it
    EXPECT_GT(rows[6].pos, 0); // frame 300 hears it
    EXPECT_EQ(readIndex(out("full")).size(), 306u);
    for (const IndexRow &r : rows) {
        const std::string a = readFile(out("skip1") + "/" + r.file);
        ASSERT_FALSE(a.empty()) << r.file;
        EXPECT_TRUE(a == readFile(out("skip2") + "/" + r.file)) << r.file << " differs between two captures";
        EXPECT_TRUE(a == readFile(out("full") + "/" + r.file)) << r.file << " differs after skipping";
    }
    // The frames are not all alike (the show moves).
    EXPECT_NE(readFile(out("skip1") + "/" + rows.front().file), readFile(out("skip1") + "/" + rows.back().file));
}

// The video has both streams, the right frame count and length, and the tone
// that the music has at second 1.0 sounds when the show plays it: the music
// starts with the show time of frame 299 (4.98333 s at 60 fps).
TEST_F(CaptureTest, VideoHasItsStreamsAndTheMusicInSync) {
    const std::string video = out("v.mp4");
    expectRan(runCapture("--video " + video + " --size 320x240 --from 4 --to 7", log("video")), "video");
    ASSERT_TRUE(exists(video)) << readFile(log("video"));
    EXPECT_FALSE(exists(video + ".video-only.mp4"));
    EXPECT_FALSE(exists(video + ".sound.raw"));
    const std::string probe = out("probe.txt");
    ASSERT_EQ(shell("ffprobe -v error -count_frames -show_entries "
                    "stream=codec_type,codec_name,pix_fmt,width,height,nb_read_frames,sample_rate,channels,r_frame_rate"
                    ":format=duration -of default=nw=1 '" +
                    video + "' > " + probe),
              0);
    const std::string p = readFile(probe);
    for (const char *want :
         {"codec_type=video", "codec_name=h264", "pix_fmt=yuv420p", "width=320", "height=240", "nb_read_frames=180",
          "r_frame_rate=60/1", "codec_type=audio", "codec_name=aac", "sample_rate=44100", "channels=2"})
        EXPECT_NE(p.find(want), std::string::npos) << want << " not in:\n" << p;
    const size_t d = p.find("duration=");
    ASSERT_NE(d, std::string::npos);
    EXPECT_NEAR(std::atof(p.c_str() + d + 9), 3.0, 0.05);

    const std::string raw = out("sound.raw");
    ASSERT_EQ(shell("ffmpeg -v error -nostdin -y -i '" + video + "' -map 0:a -f s16le -ac 1 -ar 44100 '" + raw + "'"),
              0);
    const std::string pcm = readFile(raw);
    const auto *samples = reinterpret_cast<const int16_t *>(pcm.data());
    const size_t count = pcm.size() / 2;
    EXPECT_NEAR(static_cast<double>(count) / 44100, 3.0, 0.03);
    long onset = -1;
    for (size_t i = 0; i < count && onset < 0; ++i)
        if (std::abs(samples[i]) > 4000) onset = static_cast<long>(i);
    const double expected = 299.0 / 60 + kToneAt - 4.0; // 1.98333 s into the video
    ASSERT_GE(onset, 0) << "the tone is missing from the sound track";
    EXPECT_NEAR(onset / 44100.0, expected, 0.010);
}

// The storyboard holds the frames that --frames writes for the same
// positions: the first frame at or after each.
TEST_F(CaptureTest, StoryboardShowsTheFramesAtItsPositions) {
    const std::string args = " --size 320x240 --at 0,5.5";
    expectRan(runCapture("--storyboard " + out("board.png") + args, log("board")), "board");
    expectRan(runCapture("--frames " + out("boardframes") + args, log("boardframes")), "boardframes");
    const std::vector<IndexRow> rows = readIndex(out("boardframes"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].frame, 0);
    EXPECT_GE(rows[1].pos, 5.5 * 176400);
    EXPECT_LT(rows[1].pos, 5.5 * 176400 + 2940 + 1); // one frame at 60 fps is 2940 bytes
    const RgbImage board = loadPng(out("board.png"));
    const int cellW = 320 + 4, labelH = 7 * 2 + 8;
    ASSERT_EQ(board.width, 2 * cellW + 4);
    ASSERT_EQ(board.height, 4 + 240 + labelH + 4);
    for (int i = 0; i < 2; ++i) {
        const RgbImage frame = loadPng(out("boardframes") + "/" + rows[i].file);
        long mismatched = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                mismatched += std::memcmp(frame.at(x, y), board.at(4 + i * cellW + x, 4 + y), 3) != 0;
        EXPECT_EQ(mismatched, 0) << "tile " << i;
    }
}

// What a user can get wrong ends with a clear message and a failure status,
// before any rendering where it can be told in advance.
TEST_F(CaptureTest, UserErrorsGetClearMessages) {
    const std::string empty = out("empty-data");
    const std::string badMusic = out("bad-music");
    shell("mkdir -p " + empty + " " + badMusic + " && cp " + gDataDir + "/demo.taa " + badMusic +
          " && echo 'not music' > " + badMusic + "/kvor.mp3");
    const struct {
        const char *name;
        std::string command;
        int status;
        const char *message;
    } cases[] = {
        {"usage", std::string(CAPTURE_TOOL) + " --frames", 2, "--frames needs a value"},
        {"no-data", std::string(CAPTURE_TOOL) + " --data " + empty + " --frames " + out("x"), 1, "demo.taa is not in"},
        {"no-folder", std::string(CAPTURE_TOOL) + " --data " + out("nowhere") + " --frames " + out("x"), 1,
         "cannot enter the data folder"},
        {"unwritable", std::string(CAPTURE_TOOL) + " --data " + gDataDir + " --video /proc/v.mp4", 1, "cannot write"},
        {"no-xvfb", "PATH=/nonexistent " + std::string(CAPTURE_TOOL) + " --data " + gDataDir + " --frames " + out("x"),
         1, "Xvfb is not installed"},
        {"bad-music",
         std::string(CAPTURE_TOOL) + " --quiet --data " + badMusic + " --storyboard " + out("b.png") +
             " --at 50 --size 64x48",
         1, "the music is not playing"},
    };
    for (const auto &c : cases) {
        const std::string logFile = log(std::string("error-") + c.name);
        EXPECT_EQ(shell(c.command + " > " + logFile + " 2>&1"), c.status) << c.name << ":\n" << readFile(logFile);
        EXPECT_NE(readFile(logFile).find(c.message), std::string::npos) << c.name << ":\n" << readFile(logFile);
    }
    EXPECT_FALSE(exists(out("b.png")));
}

} // namespace
