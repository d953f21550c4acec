// Everything of the show that moves from frame to frame, held outside it:
// taken once when start-up ends and put back before a replay from the start,
// so the show is again exactly as start-up left it without loading a picture.
//
// What moves: the frame driver's counters and its frame clock, the random
// numbers' state, the title sequence's fade levels, and each scene's own
// values, particles, stars and pattern. Pictures, textures and everything
// start-up set once are not here: nothing in a frame changes them.
#pragma once

#include <cstddef>
#include <vector>

#include "particles/ParticleSystem.h"
#include "scenes/BlueStarScene.h"

namespace rehearse {

class ShowState {
public:
    // Takes the state of the running show (its scenes made by start-up).
    void take();
    // Puts it back.
    void restore() const;
    // Bytes held.
    size_t bytes() const;

private:
    struct Particles {
        std::vector<Particle> particles, attractors, repulsors;
        Vec3 rotation;
    };
    struct Stars {
        std::vector<Star> stars;
        Vec3 rotation;
    };
    float frameCount = 0, frameStep = 0, frameClockRef = 0;
    unsigned rand = 0;
    float titleAlpha[5] = {};
    // Little cow.
    float approach = 0;
    int32_t tiltTicks = 0, swayTicks = 0;
    // Stars.
    Particles orange, fun, red;
    float yaw = 0, speed = 0;
    // Cow.
    bool cowVisible = false;
    float cowLevel = 0, zoom = 0, drift = 0;
    int32_t maskPattern = 0, maskSeed = 0, maskLevel = 0;
    float maskPhase[3] = {}, maskSpeed[3] = {};
    std::vector<uint32_t> maskPixels;
    // Greetings, logo.
    bool showRight = false, showFront = false;
    float blinkTimer = 0;
    // Star cloud.
    Stars blueField, starField;
};

} // namespace rehearse
