// Where the title sequence draws: every window's quads, at full fade level,
// compared pixel by pixel with the rectangles the layout gives (lower-left
// corner = base + offset in normalised device coordinates, one picture pixel
// per screen pixel). Runs in the schedule test's process, after its start-up
// has loaded the title pictures (opaque white) from the test archive.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/GlContext.h"
#include "timeline/FrameDriver.h"
#include "timeline/TitleSequence.h"

namespace {

struct Rect {
    double x0, y0, x1, y1; // window pixels, y from the bottom
};

// A quad of the layout: offset from the base (0.2, -0.2), picture size.
struct Placed {
    double dx, dy;
    int width, height;
};

Rect rectOf(const Placed &q) {
    const float x = (float)((double)0.2f + q.dx), y = (float)((double)-0.2f + q.dy);
    const double x0 = (x + 1.0) * 320, y0 = (y + 1.0) * 240;
    return {x0, y0, x0 + q.width, y0 + q.height};
}

const Placed Q1{-1.0, 0, 128, 128}, Q2{-0.72, 0, 128, 128}, Q3{-0.47, 0, 128, 128}, Q4{-0.25, 0, 256, 128},
    Q5{0.43, 0, 64, 128}, Q6{-1.0, -0.35, 256, 128}, Q7{-0.2, -0.35, 256, 128}, D1{-0.95, 0, 64, 64},
    D2{0.35, 0, 64, 64}, D3{-0.7, 0, 64, 64}, D4{0.14, 0, 64, 64}, D5{-0.5, 0, 64, 64}, D6{-0.11, 0, 64, 64},
    P1{-1.0, 0, 256, 64}, P2{-0.2, 0, 256, 64};

struct WindowCase {
    const char *name;
    int32_t pos;
    std::vector<Placed> quads;
};

const WindowCase kWindows[] = {
    {"T1", 3543248, {Q1}},
    {"T2", 3943248, {Q1, Q2}},
    {"T3", 4443248, {Q1, Q2, Q3}},
    {"T4", 5243248, {Q1, Q2, Q3, Q4, Q5}},
    {"T5", 5303248, {Q1, Q2, Q3, Q4, Q5, Q6, Q7}},
    {"T6", 6043248, {Q1, Q2, Q3, Q4, Q5, Q6, Q7}},
    {"T7", 7153248, {D1, D2}},
    {"T8", 7593248, {D1, D2, D3, D4}},
    {"T9", 8093248, {D1, D2, D3, D4, D5, D6}},
    {"T9+T10", 8953248, {D1, D2, D3, D4, D5, D6, P1, P2}},
    {"T11", 9543248, {P1, P2}},
    {"none", 12543248, {}},
};

TEST(TitleSequence, EachWindowDrawsItsQuadsWhereTheLayoutPutsThem) {
    for (const WindowCase &w : kWindows) {
        SCOPED_TRACE(w.name);
        glEnable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
        clearFrame();
        for (float &a : titleAlpha) a = 1.0f;
        runTitleSequence(w.pos, 0.0f); // frameStep 0: the levels stay at 1
        const std::vector<uint8_t> rgb = readBackRgb();

        int wrong = 0, lit = 0;
        for (int y = 0; y < kGlHeight; ++y) {
            for (int x = 0; x < kGlWidth; ++x) {
                const double cx = x + 0.5, cy = y + 0.5;
                bool inside = false, nearEdge = false;
                for (const Placed &q : w.quads) {
                    const Rect r = rectOf(q);
                    const bool in = cx > r.x0 && cx < r.x1 && cy > r.y0 && cy < r.y1;
                    inside = inside || in;
                    const bool nearX = std::fabs(cx - r.x0) < 1 || std::fabs(cx - r.x1) < 1;
                    const bool nearY = std::fabs(cy - r.y0) < 1 || std::fabs(cy - r.y1) < 1;
                    if ((nearX && cy > r.y0 - 1 && cy < r.y1 + 1) || (nearY && cx > r.x0 - 1 && cx < r.x1 + 1))
                        nearEdge = true;
                }
                if (nearEdge) continue;
                const bool isLit = pixelAt(rgb, x, y).r > 128;
                lit += isLit;
                wrong += isLit != inside;
            }
        }
        EXPECT_EQ(wrong, 0);
        if (!w.quads.empty()) { EXPECT_GT(lit, 0); }
    }
}

TEST(TitleSequence, LeavesMatricesAndBlendingAsFound) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    GLfloat projection[16], modelview[16], after[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    runTitleSequence(6043248, 8.0f); // seven quads
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], projection[i]);
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], modelview[i]);
    EXPECT_FALSE(glIsEnabled(GL_BLEND)); // blend mode 0 after every window
    glLoadIdentity();
}

TEST(TitleSequence, HalfFadedQuadIsDarkerAndMoreTransparent) {
    glEnable(GL_TEXTURE_2D);
    clearFrame();
    for (float &a : titleAlpha) a = 0.5f;
    runTitleSequence(3543248, 0.0f); // Q1 alone
    const Rect r = rectOf(Q1);
    const Rgb c = pixelAt(readBackRgb(), (int)((r.x0 + r.x1) / 2), (int)((r.y0 + r.y1) / 2));
    // Colour 0.5 weighted by alpha 0.5, added to black: about a quarter.
    EXPECT_NEAR(c.r, 64, 2);
}

} // namespace
