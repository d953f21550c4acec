// velmora-rehearse run as a user runs it, on the capture tests' data folder
// (tests/capture/CaptureData.h), in the private Xvfb that CTest starts for
// it, with keys sent through XTest (xdotool). The program writes each frame
// it shows after a jump, a pause or a resume with --dump; the test waits for
// each one before the next key, as a user looks before pressing on.
//
// The reference for every jump is velmora-capture's frame at that position,
// rendered once here on its own Xvfb: the frame after a jump must be the same
// frame number and the same bytes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CaptureData.h"
#include "Png.h"
#include "timeline/Schedule.h"

using namespace schedule;

namespace {

std::string gData, gOut;
std::map<int32_t, long> gCaptureFrame;        // music position -> the capture's frame for it
std::map<long, std::string> gCapturePng;      // capture frame -> its PNG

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

int shell(const std::string &command) {
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int32_t beat(double b) { return static_cast<int32_t>(std::llround(kFirstBeat + b * kBytesPerBeat)); }

std::string seconds(int32_t pos) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9f", static_cast<double>(pos) / kBytesPerSecond);
    return text;
}

// Every position a test below jumps to.
const std::vector<int32_t> &positions() {
    static const std::vector<int32_t> all = {0,         beat(0),   beat(40),   beat(48),  beat(51),  beat(52),
                                             beat(52.6), beat(53), beat(60),   beat(166), beat(167), beat(170),
                                             beat(172), beat(179), beat(182),  beat(183), beat(191)};
    return all;
}

// One line of the program's --dump index.
struct Shown {
    std::string file, event;
    long frame = -1;
    long framePos = 0, audioPos = 0;
    double sinceFrameMs = 0; // wall time since the frame's music position was read
};

std::vector<Shown> readShown(const std::string &dir) {
    std::vector<Shown> rows;
    std::ifstream f(dir + "/frames.tsv");
    std::string line;
    std::getline(f, line);
    while (std::getline(f, line)) {
        std::istringstream s(line);
        Shown r;
        std::string skip;
        s >> r.file >> r.event >> r.frame >> r.framePos >> r.audioPos >> skip >> skip >> skip >> skip >> skip >>
            r.sinceFrameMs;
        if (s) rows.push_back(r);
    }
    return rows;
}

capture::RgbImage loadPng(const std::string &path) {
    capture::RgbImage image;
    std::string error;
    EXPECT_TRUE(capture::readPng(path, image, error)) << error;
    return image;
}

// The program running in the background, with its dump folder.
class Rehearsal {
public:
    explicit Rehearsal(const std::string &name, const std::string &args) : dir_(gOut + "/" + name) {
        shell("rm -rf '" + dir_ + "'");
        log_ = dir_ + ".log";
        pid_ = fork();
        if (pid_ == 0) {
            const std::string command = std::string("exec ") + REHEARSE_TOOL + " --data '" + gData + "' --dump '" + dir_ +
                                        "' " + args + " > '" + log_ + "' 2>&1";
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~Rehearsal() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string &dir() const { return dir_; }
    std::string log() const { return readFile(log_); }

    // Waits until `count` frames have been shown (generous: a loaded machine).
    std::vector<Shown> waitShown(size_t count) {
        std::vector<Shown> rows;
        for (int i = 0; i < 1200; ++i) {
            rows = readShown(dir_);
            if (rows.size() >= count || exited()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return rows;
    }
    // Sends a key to the window, as a user presses it (xdotool's names).
    void key(const std::string &name) {
        ASSERT_EQ(shell("xdotool search --sync --onlyvisible --name 'Velmora' >/dev/null 2>&1 && xdotool key " + name), 0);
    }
    // Waits for the program's end: its exit status, -1 if it does not end.
    int waitExit(int seconds = 60) {
        for (int i = 0; i < seconds * 20; ++i) {
            if (exited()) return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

private:
    bool exited() {
        if (pid_ <= 0) return true;
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        return false;
    }
    std::string dir_, log_;
    pid_t pid_ = -1;
    int status_ = 0;
};

class RehearseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        unsetenv("VELMORA_START_AT");
        gData = cwd() + "/rehearse-data";
        gOut = cwd() + "/rehearse-out";
        shell("rm -rf '" + gOut + "' && mkdir -p '" + gOut + "'");
        std::string error;
        ASSERT_TRUE(makeCaptureData(gData, error)) << error;
        // The capture's frames at every position, on its own Xvfb.
        std::string at;
        for (int32_t p : positions()) at += (at.empty() ? "" : ",") + seconds(p);
        const std::string frames = gOut + "/capture";
        ASSERT_EQ(shell("env -u DISPLAY " CAPTURE_TOOL " --quiet --data '" + gData + "' --frames '" + frames +
                        "' --at " + at + " > '" + frames + ".log' 2>&1"),
                  0)
            << readFile(frames + ".log");
        std::ifstream f(frames + "/frames.tsv");
        std::string line;
        std::getline(f, line);
        size_t i = 0;
        while (std::getline(f, line) && i < positions().size()) {
            std::istringstream s(line);
            std::string file;
            long frame;
            s >> file >> frame;
            gCaptureFrame[positions()[i++]] = frame;
            gCapturePng[frame] = frames + "/" + file;
        }
        ASSERT_EQ(i, positions().size()) << "the capture wrote a frame for each position";
    }

    // The frame shown is the capture's frame for `pos`, byte for byte.
    void expectCaptureFrame(const Rehearsal &r, const Shown &shown, int32_t pos, const std::string &what) {
        ASSERT_TRUE(gCaptureFrame.count(pos)) << what;
        const long want = gCaptureFrame[pos];
        EXPECT_EQ(shown.frame, want) << what;
        if (shown.frame != want) return;
        const capture::RgbImage got = loadPng(r.dir() + "/" + shown.file), ref = loadPng(gCapturePng[want]);
        EXPECT_TRUE(got.width == ref.width && got.height == ref.height && got.pixels == ref.pixels)
            << what << ": " << shown.file << " differs from the capture's frame " << want;
    }
};

TEST_F(RehearseTest, EveryJumpShowsTheCapturesFrameThere) {
    // Keys from a paused start, each with the position it jumps to: both
    // sides of the drop (where neither cow runs) and of the blue stars, cues
    // back and forth, the start, the first beat, the greetings, the logo.
    struct Step {
        const char *key;
        int32_t pos;
    };
    {
        Rehearsal r("jumps-1", "--paused --at b51");
        const Step steps[] = {
            {nullptr, beat(51)},        {"shift+Right", beat(52)}, {"shift+Right", beat(53)},
            {"Next", kTitleFadeOut},    {"Prior", kTitleProductions}, {"Left", beat(52)},
            {"Left", beat(48)},         {"Home", 0},               {"Right", beat(0)},
        };
        for (size_t i = 0; i < std::size(steps); ++i) {
            if (steps[i].key) r.key(steps[i].key);
            const std::vector<Shown> shown = r.waitShown(i + 1);
            ASSERT_EQ(shown.size(), i + 1) << r.log();
            expectCaptureFrame(r, shown[i], steps[i].pos, std::string("after ") + (steps[i].key ? steps[i].key : "--at"));
        }
        r.key("Escape");
        EXPECT_EQ(r.waitExit(), 0) << r.log();
    }
    {
        Rehearsal r("jumps-2", "--paused --at cue blue-star-from");
        const Step steps[] = {
            {nullptr, kBlueStarFrom}, {"shift+Left", beat(166)}, {"Next", kBlueStarFrom},
            {"Next", beat(170)},      {"Next", beat(172)},       {"Next", kLogoFrom},
            {"Right", beat(183)},     {"Left", beat(179)},
        };
        for (size_t i = 0; i < std::size(steps); ++i) {
            if (steps[i].key) r.key(steps[i].key);
            const std::vector<Shown> shown = r.waitShown(i + 1);
            ASSERT_EQ(shown.size(), i + 1) << r.log();
            expectCaptureFrame(r, shown[i], steps[i].pos, std::string("after ") + (steps[i].key ? steps[i].key : "--at"));
        }
        // Three bars at once: keys pressed during a jump's replay go on from
        // its target, and the frame shown is the last target's.
        r.key("Right Right Right");
        std::vector<Shown> shown;
        for (int i = 0; i < 600; ++i) {
            shown = r.waitShown(std::size(steps) + 1);
            if (!shown.empty() && shown.back().frame == gCaptureFrame[beat(191)]) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_GT(shown.size(), std::size(steps)) << r.log();
        expectCaptureFrame(r, shown.back(), beat(191), "after three Rights");
        r.key("Escape");
        EXPECT_EQ(r.waitExit(), 0) << r.log();
    }
}

TEST_F(RehearseTest, PauseHoldsPictureAndMusicAndResumeGoesOnInSync) {
    Rehearsal r("pause", "--at 20");
    ASSERT_EQ(r.waitShown(1).size(), 1u) << r.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    r.key("space");
    ASSERT_EQ(r.waitShown(2).size(), 2u) << r.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    r.key("space");
    ASSERT_EQ(r.waitShown(3).size(), 3u) << r.log();
    const auto resumedAt = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    r.key("space");
    const std::vector<Shown> shown = r.waitShown(4);
    const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - resumedAt).count();
    ASSERT_EQ(shown.size(), 4u) << r.log();
    const Shown &paused = shown[1], &resumed = shown[2], &again = shown[3];
    EXPECT_EQ(paused.event, "pause");
    EXPECT_EQ(resumed.event, "resume");
    // Paused for a second: the music's position and the picture held.
    EXPECT_GT(paused.audioPos, shown[0].framePos) << "the music played before the pause";
    EXPECT_EQ(resumed.audioPos, paused.audioPos) << "the music moved while paused";
    EXPECT_TRUE(loadPng(r.dir() + "/" + resumed.file).pixels == loadPng(r.dir() + "/" + paused.file).pixels)
        << "the picture changed while paused";
    // At each pause the music heard is the picture's position plus the time
    // since that frame read it (a loaded machine draws few frames a second),
    // and the music went on from where it was held.
    for (const Shown *s : {&paused, &again}) {
        const double lead = static_cast<double>(s->audioPos - s->framePos) / kBytesPerSecond;
        EXPECT_NEAR(lead, s->sinceFrameMs / 1000, 0.15) << s->file;
    }
    const double resumedSeconds = static_cast<double>(again.audioPos - resumed.audioPos) / kBytesPerSecond;
    EXPECT_GT(resumedSeconds, 0.5);
    EXPECT_LT(resumedSeconds, played + 0.1);
    r.key("Escape");
    EXPECT_EQ(r.waitExit(), 0) << r.log();
}

TEST_F(RehearseTest, ALoopComesBackToItsStartWithTheSameFrame) {
    // With the overlay on: drawn over every frame played in between, it must
    // leave nothing behind that changes the show's next frames.
    Rehearsal r("loop", "--loop b40 b42 --overlay");
    const std::vector<Shown> shown = r.waitShown(3);
    ASSERT_EQ(shown.size(), 3u) << r.log();
    EXPECT_EQ(shown[0].event, "start");
    for (const Shown &s : shown) {
        expectCaptureFrame(r, s, beat(40), s.event + " " + s.file);
        if (&s != &shown[0]) {
            EXPECT_EQ(s.event, "loop");
        }
    }
    r.key("Escape");
    EXPECT_EQ(r.waitExit(), 0) << r.log();
}

TEST_F(RehearseTest, EscapeDuringAReplayEndsAtOnce) {
    // The key is in the window's queue before start-up ends, so the replay to
    // 105 s (from the start: no snapshot yet) reads it on its way.
    Rehearsal r("escape", "--paused --at 105");
    r.key("Escape");
    EXPECT_EQ(r.waitExit(), 0) << r.log();
    EXPECT_TRUE(readShown(r.dir()).empty()) << "the replay ran to its end before Escape took effect";
}

TEST_F(RehearseTest, BadPositionsAreUsageErrors) {
    const struct {
        const char *args;
        const char *says;
    } cases[] = {
        {"--at 111", "--at: '111' is not a position in the show"},
        {"--at cue nosuch", "--at: no cue named 'nosuch'"},
        {"--at b-2", "--at: 'b-2' is not a beat of the show"},
        {"--loop 30 20", "--loop: the end must come after the start"},
        {"--loop 30", "--loop: a position is missing"},
    };
    for (const auto &c : cases) {
        const std::string log = gOut + "/usage.log";
        EXPECT_EQ(shell(std::string(REHEARSE_TOOL) + " --data '" + gData + "' " + c.args + " > '" + log + "' 2>&1"), 2)
            << c.args;
        EXPECT_NE(readFile(log).find(std::string("velmora-rehearse: ") + c.says), std::string::npos)
            << c.args << ": " << readFile(log);
    }
}

} // namespace
