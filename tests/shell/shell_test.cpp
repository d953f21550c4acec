// Start-up and the GLUT callbacks of a full-screen build on a server without
// mode switching (Xvfb): the full-screen window that stands in for game mode,
// the GL state start-up leaves, the texture filter handed down, reshape (also
// to height 0), the keys, and the display that start-up opens. Registered
// once per full-screen deliverable (its settings file is linked in).
#include <gtest/gtest.h>
// Xlib's macros (None, Bool, ...) clash with GoogleTest's names: after it.
#include <GL/freeglut.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "gfx/Image.h"
#include "shell/BuildSettings.h"
#include "shell/Display.h"
#include "shell/Shell.h"
#include "support/TestArchive.h"
#include "timeline/FrameDriver.h"
#include "timeline/Show.h"

namespace {

// The show started once per process, in an empty folder (no archive, no
// music: start-up must go through all the same).
std::string startShow() {
    static std::string out;
    static bool started = false;
    if (!started) {
        started = true;
        static ScopedWorkDir dir;
        char name[] = "shell_test";
        char *argv[] = {name, nullptr};
        ::testing::internal::CaptureStdout();
        startUp(1, argv, deliverableSettings);
        out = ::testing::internal::GetCapturedStdout();
    }
    return out;
}

TEST(Shell, FullScreenBuildWithoutGameModeOpensAFullScreenWindow) {
    ASSERT_TRUE(deliverableSettings.fullScreen);
    const std::string out = startShow();
    EXPECT_NE(windowId, 0); // so Escape destroys the window
    EXPECT_EQ(glutGetWindow(), windowId);
    EXPECT_EQ(glutGet(GLUT_WINDOW_WIDTH), 640);
    EXPECT_EQ(glutGet(GLUT_WINDOW_HEIGHT), 480);
    EXPECT_EQ(glutGet(GLUT_WINDOW_CURSOR), GLUT_CURSOR_NONE);
    EXPECT_EQ(frameCount, 0.0f);
    // Missing music still loads (a zero handle), then "Loading...".
    EXPECT_NE(out.find("--GFX Init--\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Adding [kvor.mp3]...(MP3 Stream)..OK!(0)..\nLoading...\n"), std::string::npos) << out;
}

TEST(Shell, StartUpLeavesTheDefaultStateAndFogParameters) {
    startShow();
    GLint value = 0;
    glGetIntegerv(GL_SHADE_MODEL, &value);
    EXPECT_EQ(value, GL_SMOOTH);
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    EXPECT_TRUE(glIsEnabled(GL_DITHER));
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0] + clear[1] + clear[2], 0.0f);
    EXPECT_EQ(clear[3], 1.0f);
    glGetIntegerv(GL_FOG_MODE, &value);
    EXPECT_EQ(value, GL_LINEAR);
    GLfloat f = 0;
    glGetFloatv(GL_FOG_START, &f);
    EXPECT_EQ(f, 50.0f);
    glGetFloatv(GL_FOG_END, &f);
    EXPECT_EQ(f, 300.0f);
    glGetFloatv(GL_FOG_DENSITY, &f);
    EXPECT_EQ(f, 0.95f);
    EXPECT_FALSE(glIsEnabled(GL_FOG)); // the frame driver turns it on around the stars
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

// The 16-bit deliverable filters every texture with GL_NEAREST, the others
// with GL_LINEAR: the shell hands the setting to gfx before the pictures.
TEST(Shell, PicturesGetTheDeliverablesTextureFilter) {
    startShow();
    const GLint want = std::string(deliverableSettings.name) == "velmora_full16" ? GL_NEAREST : GL_LINEAR;
    for (const Image *images : {letterImages, presentsImages}) {
        ASSERT_NE(images, nullptr);
        glBindTexture(GL_TEXTURE_2D, images[0].texture);
        GLint min = 0, mag = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        EXPECT_EQ(min, want);
        EXPECT_EQ(mag, want);
    }
}

// The vertical scale of the projection is cot(22.5 degrees) whatever the
// window; the horizontal one divides it by the aspect ratio.
TEST(Shell, ReshapeKeepsTheFieldOfViewAndSurvivesHeightZero) {
    startShow();
    const double f = 1.0 / std::tan(22.5 * M_PI / 180.0);
    struct Case {
        int width, height;
        double aspect;
    } cases[] = {{640, 480, 640.0 / 480}, {320, 480, 320.0 / 480}, {640, 0, 640.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        onReshape(c.width, c.height);
        GLfloat m[16];
        glGetFloatv(GL_PROJECTION_MATRIX, m);
        for (float v : m) EXPECT_TRUE(std::isfinite(v));
        EXPECT_NEAR(m[5], f, 1e-5);
        EXPECT_NEAR(m[0], f / c.aspect, 1e-5);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.height);
        GLint mode;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
    }
    onReshape(640, 480);
}

TEST(Shell, OnlyEscapeEndsTheShow) {
    startShow();
    for (int key : {(int)'q', (int)'x', (int)' ', 13, 0, 26}) { onKeyboard((unsigned char)key, 10, 10); }
    EXPECT_EQ(glutGetWindow(), windowId); // still here
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(onKeyboard(27, 0, 0), ::testing::ExitedWithCode(0), "");
}

TEST(Shell, TheDisplayIsTheLastDashDisplayElseDISPLAY) {
    const std::string real = getenv("DISPLAY");
    setenv("DISPLAY", ":7", 1);
    struct Case {
        std::vector<std::string> args;
        const char *name;
        bool missingName;
    } cases[] = {
        {{}, ":7", false},
        {{"-display", ":3"}, ":3", false},
        {{"-gldebug", "-display", "host:1.0", "-iconic"}, "host:1.0", false},
        {{"-display", ":3", "-display", ":4"}, ":4", false},
        {{"-display", ""}, ":7", false},
        {{"-display"}, ":7", true},
        {{"display", ":3"}, ":7", false},
    };
    for (Case &c : cases) {
        std::vector<char *> argv{const_cast<char *>("shell_test")};
        for (std::string &a : c.args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        SCOPED_TRACE(testing::PrintToString(c.args));
        const DisplayChoice choice = chooseDisplay(static_cast<int>(argv.size()) - 1, argv.data());
        EXPECT_STREQ(choice.name, c.name);
        EXPECT_EQ(choice.missingName, c.missingName);
    }
    setenv("DISPLAY", real.c_str(), 1);
}

TEST(Shell, WithoutADisplayStartUpSaysSoAndExitsWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char name[] = "shell_test", option[] = "-display", bogus[] = ":4711";
    char *argv[] = {name, nullptr};
    char *argvBogus[] = {name, option, bogus, nullptr};
    char *argvDangling[] = {name, option, nullptr};
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            startUp(1, argv, deliverableSettings);
        },
        ::testing::ExitedWithCode(1), "no display: DISPLAY is not set");
    EXPECT_EXIT(
        {
            setenv("DISPLAY", ":4711", 1);
            startUp(1, argv, deliverableSettings);
        },
        ::testing::ExitedWithCode(1), "no display: cannot open the display \":4711\"");
    // -display names the display, whatever DISPLAY says.
    EXPECT_EXIT(startUp(3, argvBogus, deliverableSettings), ::testing::ExitedWithCode(1),
                "no display: cannot open the display \":4711\"");
    EXPECT_EXIT(startUp(2, argvDangling, deliverableSettings), ::testing::ExitedWithCode(1),
                "-display needs a display name");
}

// GLUT opens the display that -display names (it would end the process if it
// could not), though DISPLAY names none that exists.
TEST(Shell, StartsOnTheDisplayThatDashDisplayNames) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string real = getenv("DISPLAY");
    char name[] = "shell_test", option[] = "-display";
    char *argv[] = {name, option, &real[0], nullptr};
    EXPECT_EXIT(
        {
            ScopedWorkDir dir;
            setenv("DISPLAY", ":4711", 1);
            startUp(3, argv, deliverableSettings);
            _exit(windowId != 0 && glutGetWindow() == windowId ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
}

} // namespace
