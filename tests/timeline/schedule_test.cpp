// The show's schedule, driven the way the show is driven: the whole start-up
// runs in this process on a real display, the music is a silent MP3 on the
// audio stand-in's silent device, and the test moves the clock and the music
// position through the platform (virtual time, setChannelPosition) before
// each call of the display callback. Which scenes ran is read from their own
// state (or, for the greetings, from the screen); which title windows ran,
// from the fade levels.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool, ...) clash with GoogleTest's names: after it.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/ShowData.h"
#include "platform/bass.h"
#include "platform/virtual_time.h"
#include "scenes/BlueStarScene.h"
#include "scenes/CowScene.h"
#include "scenes/GreetingsScene.h"
#include "scenes/LittleCowScene.h"
#include "scenes/LogoScene.h"
#include "scenes/StarScene.h"
#include "shell/Shell.h"
#include "timeline/FrameDriver.h"
#include "timeline/Schedule.h"
#include "timeline/Show.h"
#include "timeline/TitleSequence.h"

namespace {

long virtualMs = 0;

// Starts the show once per process, in a folder holding the test's data: the
// schedule palette (only title pictures and the left greetings picture are
// visible) and 118 s of silent music, long enough for every window.
class ShowEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/velmora-schedule-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_TRUE(writeShowArchive(dir_, ShowPalette::Schedule));
        ASSERT_TRUE(writeShowMusic(dir_, 118));
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        platform::enableVirtualTime();
        char name[] = "schedule_test";
        char *argv[] = {name, nullptr};
        startUp(1, argv);
        onReshape(640, 480); // GLUT would call it once the main loop runs
        ASSERT_NE(musicPlayer.channel, 0u);
    }
    void TearDown() override {
        if (!dir_.empty()) system(("rm -rf '" + dir_ + "'").c_str());
    }

private:
    std::string dir_;
};

// One frame at music position `pos`, 10 ms of clock after the previous one
// (100 frames a second, so frameStep settles at 8).
void frameAt(int32_t pos) {
    virtualMs += 10;
    platform::setVirtualTime(virtualMs / 1000.0);
    ASSERT_TRUE(platform::setChannelPosition(musicPlayer.channel, (DWORD)pos));
    ASSERT_EQ((int32_t)BASS_ChannelGetPosition(musicPlayer.channel), pos);
    onDisplay();
}

// What a frame did, read from the scenes' own state and from the screen.
struct Ran {
    bool littleCow, star, cow, greetings, logo, blueStar;
};

float maskPhases() {
    const LiveTexture &m = cowScene->mask;
    return m.phase[0] + m.phase[1] + m.phase[2];
}

bool same(const Vec3 &a, const Vec3 &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The colour the viewer sees at window pixel (x, y), y counted from the top.
unsigned long screenPixel(int x, int y) {
    glFinish();
    Display *display = glXGetCurrentDisplay();
    XSync(display, False);
    XImage *image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
}

bool greenAt(int x, int y) {
    Display *display = glXGetCurrentDisplay();
    const unsigned long pixel = screenPixel(x, y);
    Visual *visual = DefaultVisual(display, DefaultScreen(display));
    return (pixel & visual->green_mask) == visual->green_mask && (pixel & visual->red_mask) == 0;
}

Ran runFrame(int32_t pos) {
    const int32_t ticks = littleCowScene->tiltTicks;
    const Vec3 star = starScene->orangeStars.particles[7].position;
    const float phases = maskPhases();
    const float blink = logoScene->blinkTimer;
    const bool front = logoScene->showFront;
    const Vec3 blue = blueStarScene->starField.stars[1].position;
    frameAt(pos);
    Ran ran;
    ran.littleCow = littleCowScene->tiltTicks != ticks;
    ran.star = !same(starScene->orangeStars.particles[7].position, star);
    ran.cow = maskPhases() != phases;
    ran.logo = logoScene->blinkTimer != blink || logoScene->showFront != front;
    ran.blueStar = !same(blueStarScene->starField.stars[1].position, blue);
    // The left greetings picture lies in the lower left of the screen.
    ran.greetings = greenAt(100, 480 - 1 - 50);
    return ran;
}

std::string describe(const Ran &r) {
    std::string s;
    if (r.littleCow) s += "littleCow ";
    if (r.star) s += "star ";
    if (r.cow) s += "cow ";
    if (r.greetings) s += "greetings ";
    if (r.logo) s += "logo ";
    if (r.blueStar) s += "blueStar ";
    return s;
}

// Warm-up: frameStep is measured every tenth frame; make it the steady 8 of
// 100 frames a second before any frame is judged.
void settleFrameStep() {
    if (frameCount < 20 || std::fabs(frameStep - 8.0f) > 0.1f) {
        while (std::fmod(frameCount, 10.0f) != 0.0f) frameAt(0);
        for (int i = 0; i < 11; ++i) frameAt(0); // the eleventh measures ten 10 ms frames
    }
    ASSERT_NEAR(frameStep, 8.0f, 0.1f);
}

struct ScheduleRow {
    int32_t pos;
    const char *scenes; // scenes that run, as describe() lists them
    std::vector<int> titleWindows;
};

// Both sides of every bound of the schedule and of the title windows.
const ScheduleRow kRows[] = {
    {0, "littleCow star ", {}},
    {3543247, "littleCow star ", {}},
    {3543248, "littleCow star ", {1}},
    {3943247, "littleCow star ", {1}},
    {3943248, "littleCow star ", {2}},
    {4443247, "littleCow star ", {2}},
    {4443248, "littleCow star ", {3}},
    {5243247, "littleCow star ", {3}},
    {5243248, "star ", {4}}, // neither cow scene: one ends before, one starts after
    {5243249, "star cow ", {4}},
    {5303247, "star cow ", {4}},
    {5303248, "star cow ", {5}},
    {6043247, "star cow ", {5}},
    {6043248, "star cow ", {6}},
    {7153247, "star cow ", {6}},
    {7153248, "star cow ", {7}},
    {7593247, "star cow ", {7}},
    {7593248, "star cow ", {8}},
    {8093247, "star cow ", {8}},
    {8093248, "star cow ", {9}},
    {8953247, "star cow ", {9}},
    {8953248, "star cow ", {9, 10}},
    {9543247, "star cow ", {9, 10}},
    {9543248, "star cow ", {11}},
    {12543247, "star cow ", {11}},
    {12543248, "star cow ", {}},
    {16043247, "star cow ", {}},
    {16043248, "star cow greetings ", {}},
    {16743247, "star cow greetings ", {}},
    {16743248, "star cow greetings blueStar ", {}},
    {18243247, "star cow greetings blueStar ", {}},
    {18243248, "star logo blueStar ", {}},
    {19543247, "star logo blueStar ", {}},
};

// The rows above are the independent check, with their own numbers; this
// holds them to the schedule's table, so that a part added there (a new
// scene's window) is not left unlooked at.
TEST(Schedule, RowsLookAtBothSidesOfEveryPartsBound) {
    auto listed = [](int32_t pos) {
        for (const ScheduleRow &row : kRows)
            if (row.pos == pos) return true;
        return false;
    };
    for (const schedule::ShowPart &part : schedule::kShowParts) {
        if (part.from >= schedule::kShowEnd) continue; // never drawn: the show exits first
        EXPECT_TRUE(listed(part.from)) << "kRows lacks the start of part \"" << part.name << "\" (" << part.from << ")";
        if (part.from > 0) {
            EXPECT_TRUE(listed(part.from - 1))
                << "kRows lacks the position before part \"" << part.name << "\" (" << part.from - 1 << ")";
        }
    }
}

// The fade levels one frame of the listed windows leaves, from 0.5 each.
std::vector<float> expectedLevels(const std::vector<int> &windows, float step) {
    std::vector<double> l(5, 0.5);
    auto rise = [&](int k, double r) { l[k] = std::min(1.0, (double)(float)(l[k] + step * r)); };
    auto fall = [&](int k, double r) { l[k] = std::max(0.0, (double)(float)(l[k] - step * r)); };
    for (int w : windows) {
        switch (w) {
            case 1: rise(0, 0.005); break;
            case 2: rise(1, 1.0 / 150); break;
            case 3: rise(2, 1.0 / 150); break;
            case 4: rise(3, 0.02); break;
            case 5:
                for (int k = 0; k < 4; ++k) l[k] = 1;
                rise(4, 0.02);
                break;
            case 6:
                for (int k = 0; k < 5; ++k) fall(k, 0.005);
                break;
            case 7: rise(0, 1.0 / 150); break;
            case 8: rise(1, 1.0 / 150); break;
            case 9: rise(2, 1.0 / 150); break;
            case 10: rise(3, 0.02); break;
            case 11: fall(3, 0.005); break;
        }
    }
    return std::vector<float>(l.begin(), l.end());
}

TEST(Schedule, ScenesAndTitleWindowsOnBothSidesOfEveryBound) {
    settleFrameStep();
    for (const ScheduleRow &row : kRows) {
        SCOPED_TRACE("musicPos " + std::to_string(row.pos));
        for (float &a : titleAlpha) a = 0.5f;
        const Ran ran = runFrame(row.pos);
        EXPECT_EQ(describe(ran), row.scenes);
        const std::vector<float> want = expectedLevels(row.titleWindows, frameStep);
        for (int k = 0; k < 5; ++k) EXPECT_NEAR(titleAlpha[k], want[k], 1e-6) << "level " << k;
    }
}

TEST(Schedule, FadeLevelsCarryOverFromWindowToWindow) {
    settleFrameStep();
    // A jump over the window that sets the letters to full: the fade-out
    // starts from what the earlier windows reached, not from 1.
    const float start[5] = {0.3f, 0.4f, 0.5f, 0.6f, 0.0f};
    for (int k = 0; k < 5; ++k) titleAlpha[k] = start[k];
    frameAt(5300000); // letters X and "lbri" fading in fast
    const float afterRise = titleAlpha[3];
    EXPECT_GT(afterRise, 0.6f);
    frameAt(6100000); // fade-out of everything
    EXPECT_NEAR(titleAlpha[0], 0.3 - frameStep * 0.005, 1e-6);
    EXPECT_NEAR(titleAlpha[3], afterRise - frameStep * 0.005, 1e-6);
    EXPECT_EQ(titleAlpha[4], 0.0f); // already at the floor

    // A full fade-out ends at 0; the dots then rise from there.
    for (int i = 0; i < 30; ++i) frameAt(6100000);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(titleAlpha[k], 0.0f);
    frameAt(7200000);
    EXPECT_NEAR(titleAlpha[0], frameStep / 150.0, 1e-6);

    // The word rises to 1 and stays there; its fade-out goes on from the
    // level it reached, and once at 0 it stays at 0.
    for (int i = 0; i < 10; ++i) frameAt(9000000);
    EXPECT_EQ(titleAlpha[3], 1.0f);
    frameAt(9543248);
    EXPECT_NEAR(titleAlpha[3], 1.0 - frameStep * 0.005, 1e-6);
    for (int i = 0; i < 30; ++i) frameAt(10000000);
    EXPECT_EQ(titleAlpha[3], 0.0f);
}

TEST(Schedule, FrameStepFollowsTheClockEveryTenthFrame) {
    settleFrameStep();
    // 50 frames a second from here: the factor changes only at the next
    // multiple of ten, then reads 800 x 0.02 s.
    while (std::fmod(frameCount, 10.0f) != 9.0f) frameAt(0);
    const float before = frameStep;
    virtualMs += 10; // this frame is 20 ms after the last
    frameAt(0);
    EXPECT_EQ(frameStep, before);  // frame 9 of the group: not re-measured
    for (int i = 0; i < 11; ++i) { // the eleventh measures ten 20 ms frames
        virtualMs += 10;
        frameAt(0);
    }
    EXPECT_NEAR(frameStep, 16.0f, 0.1f);
}

TEST(Schedule, EndOfShowExitsAfterPresentingTheFrame) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    settleFrameStep();
    frameAt(19543247); // still running
    EXPECT_EXIT(frameAt(19543248), ::testing::ExitedWithCode(0), "");
}

// Runs last: it takes the frame count to 300, where the music starts.
TEST(Schedule, MusicStartsOnceAfterTheThreeHundredthFrame) {
    ASSERT_LT(frameCount, 299.0f);
    while (frameCount < 299.0f) frameAt(0);
    // Not playing yet: the clock moves, the position stays.
    virtualMs += 1000;
    platform::setVirtualTime(virtualMs / 1000.0);
    EXPECT_EQ(BASS_ChannelGetPosition(musicPlayer.channel), 0u);

    ::testing::internal::CaptureStdout();
    frameAt(0); // the 300th frame
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Playing MP3 " + std::to_string((int)musicPlayer.channel) + "\n");
    virtualMs += 1000;
    platform::setVirtualTime(virtualMs / 1000.0);
    EXPECT_EQ(BASS_ChannelGetPosition(musicPlayer.channel), 176400u);

    ::testing::internal::CaptureStdout();
    frameAt(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), ""); // started once only
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ShowEnvironment);
    return RUN_ALL_TESTS();
}
