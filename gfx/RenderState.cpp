#include "gfx/RenderState.h"

#include <GL/gl.h>

RenderState renderState;

namespace {

struct BlendFactors {
    GLenum source;
    GLenum destination;
};

// Modes 0 to 11. Mode 0 is the state without blending that drawing code
// leaves behind; 8 and 10 are the same on purpose (two users, one effect).
constexpr BlendFactors kBlendModes[kBlendModeCount] = {
    {GL_ONE, GL_ZERO},
    {GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_DST_COLOR},
    {GL_ONE_MINUS_DST_COLOR, GL_DST_COLOR},
    {GL_ZERO, GL_ONE_MINUS_DST_COLOR},
    {GL_ONE_MINUS_SRC_COLOR, GL_DST_COLOR},
    {GL_SRC_ALPHA, GL_DST_ALPHA},
    {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR},
    {GL_SRC_ALPHA, GL_ONE},
    {GL_DST_ALPHA, GL_SRC_ALPHA},
    {GL_SRC_ALPHA, GL_ONE},
    {GL_ZERO, GL_ONE_MINUS_SRC_COLOR},
};

} // namespace

void RenderState::setBlendMode(unsigned mode) {
    glEnable(GL_BLEND);
    if (mode >= kBlendModeCount) return;
    glBlendFunc(kBlendModes[mode].source, kBlendModes[mode].destination);
    if (mode == kBlendOff) glDisable(GL_BLEND);
}
