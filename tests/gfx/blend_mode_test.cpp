// RenderState's twelve blend modes, judged by what reaches the frame buffer:
// one colour drawn over another under each mode, read back from the context.
// The target is an RGBA8 frame buffer object, so that the destination alpha
// (0.4 here) tells the modes that read it apart; the window under Xvfb has
// no alpha bits and reads it as 1.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/RenderState.h"
#include "support/GlContext.h"

namespace {

// Destination (cleared) and source (drawn) colours.
constexpr float kDst[4] = {0.2f, 0.6f, 1.0f, 0.4f};
constexpr float kSrc[4] = {0.8f, 0.4f, 0.2f, 0.5f};

struct Colour {
    float r, g, b;
};

std::ostream &operator<<(std::ostream &out, const Colour &c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

class Blend : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glGenRenderbuffers(1, &colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, colour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, 8, 8);
        glDisable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(1, &colour_);
        glDeleteFramebuffers(1, &fbo_);
    }

    // Clears to kDst, lets `select` choose the blending, draws kSrc over the
    // whole target and returns the colour that landed.
    template <typename Select>
    Colour drawOver(Select select) {
        glDisable(GL_BLEND);
        glClearColor(kDst[0], kDst[1], kDst[2], kDst[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        select();
        glBegin(GL_QUADS);
        glColor4fv(kSrc);
        glVertex2f(-1, -1);
        glVertex2f(1, -1);
        glVertex2f(1, 1);
        glVertex2f(-1, 1);
        glEnd();
        GLubyte px[4] = {0, 0, 0, 0};
        glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return {px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f};
    }

    Colour drawWithMode(unsigned mode) {
        return drawOver([&] { renderState.setBlendMode(mode); });
    }

    GLuint fbo_ = 0, colour_ = 0;
};

void expectNear(const Colour &got, const Colour &want) {
    const float tolerance = 2.5f / 255;
    EXPECT_TRUE(std::fabs(got.r - want.r) <= tolerance && std::fabs(got.g - want.g) <= tolerance &&
                std::fabs(got.b - want.b) <= tolerance)
        << "got " << got << ", want " << want;
}

} // namespace

// What each mode makes of source s = (0.8, 0.4, 0.2; alpha 0.5) over
// destination d = (0.2, 0.6, 1.0; alpha 0.4), worked out by hand, clamped to 1.
TEST_F(Blend, EveryModeGivesItsMixOfSourceAndDestination) {
    const struct {
        unsigned mode;
        Colour want;
        const char *what;
    } cases[] = {
        {0, {0.8f, 0.4f, 0.2f}, "the source replaces the destination"},
        {1, {0.8f, 0.4f, 0.0f}, "(s + d)(1 - d)"},
        {2, {0.68f, 0.52f, 1.0f}, "s(1 - d) + d d"},
        {3, {0.16f, 0.24f, 0.0f}, "d(1 - d)"},
        {4, {0.2f, 0.6f, 1.0f}, "s(1 - s) + d d"},
        {5, {0.48f, 0.44f, 0.5f}, "0.5 s + 0.4 d"},
        {6, {0.5f, 0.5f, 0.6f}, "half and half"},
        {7, {0.32f, 0.48f, 0.2f}, "s d + d(1 - d)"},
        {8, {0.6f, 0.8f, 1.0f}, "0.5 s added"},
        {9, {0.42f, 0.46f, 0.58f}, "0.4 s + 0.5 d"},
        {10, {0.6f, 0.8f, 1.0f}, "0.5 s added, as mode 8"},
        {11, {0.04f, 0.36f, 0.8f}, "d(1 - s)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ": " << c.what);
        expectNear(drawWithMode(c.mode), c.want);
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.mode != 0);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Above 11: blending on with whatever factors the last mode chose (after mode
// 0 those are ONE, ZERO: the source replaces the destination).
TEST_F(Blend, ModesAboveElevenBlendWithTheFactorsBefore) {
    for (unsigned before : {0u, 6u, 9u}) {
        const Colour want = drawWithMode(before);
        for (unsigned mode : {12u, 255u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " after " << before);
            expectNear(drawOver([&] {
                           renderState.setBlendMode(before);
                           glDisable(GL_BLEND);
                           renderState.setBlendMode(mode);
                       }),
                       want);
            EXPECT_TRUE(glIsEnabled(GL_BLEND));
        }
    }
}
