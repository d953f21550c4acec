// RenderState's twelve blend modes, read back from a real context.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "gfx/RenderState.h"
#include "support/GlContext.h"

namespace {

// One snapshot of the fixed-function blend state, compared whole so that a wrong enable flag or
// either wrong factor fails the same check.
struct BlendState {
    bool enabled;
    GLint source;
    GLint destination;
    bool operator==(const BlendState &o) const {
        return enabled == o.enabled && source == o.source && destination == o.destination;
    }
};

// Prints the factors in hex so that a failure message shows the GL enum values as they appear in
// the headers.
std::ostream &operator<<(std::ostream &out, const BlendState &s) {
    return out << (s.enabled ? "on " : "off ") << std::hex << s.source << "/" << s.destination;
}

BlendState current() {
    BlendState s{glIsEnabled(GL_BLEND) == GL_TRUE, 0, 0};
    glGetIntegerv(GL_BLEND_SRC, &s.source);
    glGetIntegerv(GL_BLEND_DST, &s.destination);
    return s;
}

class Blend : public GlTest {};

}  // namespace

TEST_F(Blend, EveryModeLeavesItsFactorsAndEnableState) {
    // Expected state for each mode, indexed by mode number; modes 8 and 10 expect the same
    // factors.
    const BlendState table[12] = {
        {false, GL_ONE, GL_ZERO},
        {true, GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_DST_COLOR},
        {true, GL_ONE_MINUS_DST_COLOR, GL_DST_COLOR},
        {true, GL_ZERO, GL_ONE_MINUS_DST_COLOR},
        {true, GL_ONE_MINUS_SRC_COLOR, GL_DST_COLOR},
        {true, GL_SRC_ALPHA, GL_DST_ALPHA},
        {true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {true, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR},
        {true, GL_SRC_ALPHA, GL_ONE},
        {true, GL_DST_ALPHA, GL_SRC_ALPHA},
        {true, GL_SRC_ALPHA, GL_ONE},
        {true, GL_ZERO, GL_ONE_MINUS_SRC_COLOR},
    };
    RenderState state;
    // From blending off and from blending on with other factors.
    for (bool startOn : {false, true}) {
        for (unsigned mode = 0; mode < 12; ++mode) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " from " << startOn);
            if (startOn)
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
            // These factors appear in no table row, so a mode that leaves the factors untouched
            // cannot pass by chance.
            glBlendFunc(GL_ONE_MINUS_CONSTANT_COLOR, GL_CONSTANT_ALPHA);
            state.setBlendMode(mode);
            EXPECT_EQ(current(), table[mode]);
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Mode 0 turns blending off with ONE/ZERO, then glBlendFunc sets factors no mode sets; each mode
// above 11 must turn blending on and leave exactly those factors.
TEST_F(Blend, ModesAboveElevenEnableAndKeepFactors) {
    for (unsigned mode : {12u, 13u, 255u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(mode);
        renderState.setBlendMode(9);
        renderState.setBlendMode(0);  // off, factors ONE / ZERO
        glBlendFunc(GL_DST_ALPHA, GL_SRC_ALPHA);
        renderState.setBlendMode(mode);
        EXPECT_EQ(current(), (BlendState{true, GL_DST_ALPHA, GL_SRC_ALPHA}));
    }
}
