// A cloud of 1000 star sprites that fly out from one point and, from a music
// cue on, turn about three axes at once, blended additively.
#pragma once

#include <cstdint>

#include "gfx/Image.h"
#include "particles/ParticleSystem.h"

class MusicPlayer;

struct Star {
    Vec3 position;       // before the turn
    Vec3 velocity;       // added to position at every draw
    Vec3 screenPosition; // position after the turn; where the sprite is drawn
};

class StarField {
public:
    // 1000 zero-filled stars, an empty picture, rotation 0.
    StarField();
    // Releases the stars and the picture; the texture stays alive.
    ~StarField();
    StarField(const StarField &) = delete;
    StarField &operator=(const StarField &) = delete;

    // Loads the picture and its texture, places every star at (x, y, z) with
    // a random velocity (three randomUnit draws each: z, y, x) and puts the
    // first star back at the origin. Needs a current GL context.
    void init(float x, float y, float z, const char *memberName);
    // Spin angles (quarter degrees) about x, y, z grow by step, 3 step, 2 step.
    void spin(float step);
    // Moves stars 1.. by their velocity, turns them and draws each as a
    // sprite. Leaves the depth test on, blending, texturing and face culling
    // off, blend factors (GL_SRC_ALPHA, GL_ONE).
    void draw();

    Vec3 rotation;
    int32_t count;
    Image *image;
    Star *stars;
    unsigned textureName;
};

class BlueStarScene {
public:
    BlueStarScene();
    ~BlueStarScene();
    BlueStarScene(const BlueStarScene &) = delete;
    BlueStarScene &operator=(const BlueStarScene &) = delete;

    // Spins starField by frameStep * 0.025 while kStarCloudSpinFrom <= p <
    // kStarCloudSpinEnd (timeline/Schedule.h).
    void update(float frameStep, MusicPlayer &player);
    void draw();

    StarField blueField; // initialised only: never updated or drawn
    StarField starField;
};
