// Start-up and the GLUT callbacks of a full-screen build on a server without
// mode switching (Xvfb): the full-screen window that stands in for game mode,
// the GL state start-up leaves, reshape (also to height 0), and the keys.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool, ...) clash with GoogleTest's names: after it.
#include <GL/freeglut.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "shell/BuildSettings.h"
#include "shell/Shell.h"
#include "shell/Show.h"
#include "support/TestArchive.h"
#include "timeline/FrameDriver.h"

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
        startUp(1, argv);
        out = ::testing::internal::GetCapturedStdout();
    }
    return out;
}

TEST(Shell, FullScreenBuildWithoutGameModeOpensAFullScreenWindow) {
    ASSERT_TRUE(buildSettings.fullScreen);
    const std::string out = startShow();
    EXPECT_NE(windowId, 0);  // so Escape destroys the window
    EXPECT_EQ(glutGetWindow(), windowId);
    EXPECT_EQ(glutGet(GLUT_WINDOW_WIDTH), 640);
    EXPECT_EQ(glutGet(GLUT_WINDOW_HEIGHT), 480);
    EXPECT_EQ(glutGet(GLUT_WINDOW_CURSOR), GLUT_CURSOR_NONE);
    EXPECT_EQ(frameCount, 0.0f);
    // Missing music still loads (a zero handle), then "Loading...".
    EXPECT_NE(out.find("--GFX Init--\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Adding [kvor.mp3]...(MP3 Stream)..OK!(0)..\nLoading...\n"),
              std::string::npos)
        << out;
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
    EXPECT_FALSE(glIsEnabled(GL_FOG));  // the frame driver turns it on around the stars
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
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
    for (int key : {(int)'q', (int)'x', (int)' ', 13, 0, 26}) {
        onKeyboard((unsigned char)key, 10, 10);
    }
    EXPECT_EQ(glutGetWindow(), windowId);  // still here
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(onKeyboard(27, 0, 0), ::testing::ExitedWithCode(0), "");
}

TEST(Shell, WithoutADisplayStartUpSaysSoAndExitsWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char name[] = "shell_test";
    char *argv[] = {name, nullptr};
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            startUp(1, argv);
        },
        ::testing::ExitedWithCode(1), "no display: DISPLAY is not set");
    EXPECT_EXIT(
        {
            setenv("DISPLAY", ":4711", 1);
            startUp(1, argv);
        },
        ::testing::ExitedWithCode(1), "no display: cannot open the display \":4711\"");
}

}  // namespace
