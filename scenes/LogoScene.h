// The title logo: two halves, each a background layer that is always shown
// and a foreground layer that blinks, blended additively.
#pragma once

#include "gfx/Image.h"
#include "gfx/RenderState.h"

class MusicPlayer;

class LogoScene {
public:
    // Loads the four halves (a missing picture draws untextured).
    LogoScene();
    ~LogoScene();
    LogoScene(const LogoScene &) = delete;
    LogoScene &operator=(const LogoScene &) = delete;

    // blinkTimer += frameStep * 0.001; above 1.0 it restarts at 0 and
    // showFront flips. The player is not used.
    void update(float frameStep, MusicPlayer &player);
    // Mode 8; leaves the depth test on, blending off, blend mode 0.
    void draw();

    Image backLeftImage;
    Image backRightImage;
    Image leftImage;
    Image rightImage;
    RenderState blendState;
    float blinkTimer;
    bool showFront;
};
