// The star field behind the whole show: 2000 small orange stars and two
// clouds of 100 faint sprites drifting towards the viewer, which turn half a
// circle and then stream away on cues of the music position.
#pragma once

#include "gfx/RenderState.h"
#include "particles/ParticleSystem.h"

class MusicPlayer;

class StarScene {
public:
    // Builds and prepares the three systems (loading their pictures from
    // "demo.taa"; a missing picture draws untextured) and steps each once.
    StarScene();
    ~StarScene();
    StarScene(const StarScene &) = delete;
    StarScene &operator=(const StarScene &) = delete;

    // One step of all systems by frameStep * 0.1; reads the music position of
    // `player` for the turn (kStarTurnFrom < p < kStarCruiseFrom) and cruise
    // (kStarCruiseFrom < p < kStarCruiseEnd) windows of timeline/Schedule.h.
    void update(float frameStep, MusicPlayer &player);
    // Additive (mode 8), depth test off while drawing; leaves the depth test
    // on, blending off and blend mode 0.
    void draw();

    ParticleSystem orangeStars;
    GlowParticleSystem funStars;
    GlowParticleSystem redStars;
    RenderState blendState;
    float yaw;   // degrees about y during the turn window; only grows
    float speed; // forward speed during the turn window; only grows
};
