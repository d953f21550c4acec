// A real OpenGL context for tests: one 640 x 480 GLUT window (double-buffered
// RGBA with depth) per process, on the display that the test runs under
// (register such tests with velmora_add_test(... DISPLAY) so they get their
// own Xvfb with Mesa's software renderer).
//
//   class MyGlTest : public GlTest {};          // skips nothing: fails loudly
//   TEST_F(MyGlTest, Draws) { ...; auto rgb = readBackRgb(); ... }
//
// Each GlTest starts from the show's default state (the display set-up): depth
// test on with GL_LEQUAL, blending and texturing off, blend factors
// (GL_SRC_ALPHA, GL_ONE), black clear colour, both buffers cleared, the
// show's projection (45 degrees vertical field of view, aspect 640/480, near
// 0.1, far 350), identity model-view, matrix mode model-view.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

constexpr int kGlWidth = 640;
constexpr int kGlHeight = 480;

// Creates the window on first use and makes its context current. Returns
// false (with a message on stderr) when no display can be opened.
bool openGlContext();

// Resets the state described above and clears colour and depth.
void resetGlState();

// glReadPixels of the whole back buffer as RGB bytes, bottom row first
// (row y = 0 is the lowest on screen), before any swap.
std::vector<uint8_t> readBackRgb();

// The RGB triple at window pixel (x, y), y counted from the bottom.
struct Rgb {
    uint8_t r, g, b;
};
Rgb pixelAt(const std::vector<uint8_t> &rgb, int x, int y);

// Window pixel of eye-space point (x, y, z) under the show's projection
// (x to the right, y from the bottom, fractional).
void eyeToWindow(float x, float y, float z, double &winX, double &winY);

class GlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(openGlContext()) << "no OpenGL context (is DISPLAY set?)";
        resetGlState();
    }
};
