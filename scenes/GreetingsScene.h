// Two greetings pictures in the lower left of the screen, blended by their
// alpha: the left one always, the right one from a music cue on.
#pragma once

#include "gfx/Image.h"
#include "gfx/RenderState.h"

class MusicPlayer;

class GreetingsScene {
public:
    // Loads "left_xmas_greets_256x256.tga" and "right_greets_256x256.tga"
    // (a missing picture draws untextured).
    GreetingsScene();
    ~GreetingsScene();
    GreetingsScene(const GreetingsScene &) = delete;
    GreetingsScene &operator=(const GreetingsScene &) = delete;

    // showRight becomes true for good once the position exceeds
    // kRightGreetingsFrom (timeline/Schedule.h).
    void update(float frameStep, MusicPlayer &player);
    // Blend mode 6; leaves the depth test on, blending off, blend mode 0.
    void draw();

    Image leftImage;
    Image rightImage;
    RenderState blendState;
    bool showRight;
};
