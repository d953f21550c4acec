// A tunnel of 50 stacked, wobbling copies of a small cow picture, blended
// additively, sliding towards the viewer while the music runs its range.
#pragma once

#include <cstdint>

#include "gfx/Image.h"
#include "gfx/RenderState.h"

class MusicPlayer;

class LittleCowScene {
public:
    // Loads "little_cow_128x128.tga" (a missing picture draws untextured).
    LittleCowScene();
    ~LittleCowScene();
    LittleCowScene(const LittleCowScene &) = delete;
    LittleCowScene &operator=(const LittleCowScene &) = delete;

    // approach += frameStep strictly inside kTunnelApproachFrom < p <
    // kTunnelApproachEnd (timeline/Schedule.h); both tick counters grow by
    // frameStep truncated, in every call.
    void update(float frameStep, MusicPlayer &player);
    // 50 copies: layer 51, layers 50 down to 3, layer 1. Leaves the depth
    // test on, blending off, blend mode 0 and texturing off.
    void draw();
    // One copy: layer a, tilt b, sway c, offset d, alpha e. Leaves both
    // matrices, the matrix mode (model-view), lighting and the depth test as
    // it found them, and texturing off.
    void drawCowLayer(float layer, float tilt, float sway, float offset, float alpha);

    float approach;
    Image image;
    RenderState blendState;
    int32_t tiltTicks;
    int32_t swayTicks;
};
