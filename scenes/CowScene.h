// A large cow seen through a moving plasma mask that opens and closes on cues
// of the music position, then opens fully while the cow shrinks into place.
#pragma once

#include "gfx/Image.h"
#include "gfx/RenderState.h"
#include "scenes/LiveTexture.h"

class MusicPlayer;

class CowScene {
public:
    // Loads "cow1_256x256.tga" (a missing picture draws untextured), creates
    // the 64 x 64 mask in pattern 2 and computes it once (which re-seeds the
    // C generator with 0). Needs a current GL context.
    CowScene();
    ~CowScene();
    CowScene(const CowScene &) = delete;
    CowScene &operator=(const CowScene &) = delete;

    // Cues on the music position (timeline/Schedule.h), all bounds strict:
    // opening (kMaskOpensFrom..kMaskClosesFrom and again), closing
    // (kMaskClosesFrom..kMaskClosedAt and again), final (above kCowZoomFrom).
    // Recomputes the mask in every call.
    void update(float frameStep, MusicPlayer &player);
    // Draws the cow and multiplies the frame by the mask when visible. Leaves
    // texturing and the depth test on, blending off and blend mode 0.
    void draw();

    bool visible;
    float level; // -255 closed .. 255 fully open
    Image image;
    RenderState blendState;
    LiveTexture mask;
    float zoom;  // the cow is drawn at scale 64 - zoom
    float drift; // offset from the centre: (0.14, -0.2) * drift
};
