#include "scenes/StarScene.h"

#include <GL/gl.h>

#include <cstdint>

#include "audio/MusicPlayer.h"
#include "timeline/Schedule.h"

namespace {

// Empty system -> box of 100 x 100 x 200 half extents, random places,
// drifting towards the viewer at 0.2, wrapped.
template <class System>
void prepare(System &system, int32_t count, const char *memberName) {
    system.setup(count, 100, 100, 200);
    system.randomize();
    system.setVelocity(0, 0, 0.2f);
    system.setAcceleration(0, 0, 0);
    system.loadTexture(memberName);
    system.wrap = true;
}

template <class System>
void aim(System &system, float yawDegrees, float forward) {
    system.setRotation(0, yawDegrees, 0);
    system.setVelocity(0, 0, forward);
}

} // namespace

StarScene::StarScene() : yaw(0), speed(0) {
    prepare(orangeStars, 2000, "star_orange_16x16.tga");
    prepare(funStars, 100, "star_fun.tga");
    prepare(redStars, 100, "star_red.tga");
    orangeStars.update(0.2f);
    funStars.update(0.2f);
    redStars.update(0.2f);
    yaw = 0;
    speed = 0;
}

// Members are destroyed in reverse order: redStars, funStars, orangeStars.
StarScene::~StarScene() = default;

void StarScene::update(float frameStep, MusicPlayer &player) {
    const float dt = static_cast<float>(frameStep * 0.1);
    orangeStars.update(dt);
    funStars.update(dt);
    redStars.update(dt);

    using namespace schedule;
    const int32_t p = player.position();
    if (kStarTurnFrom < p && p < kStarCruiseFrom) {
        // Turn window: both tests before the increment, so each value may end
        // one increment above its mark; neither ever goes down.
        if (yaw < 180) yaw = static_cast<float>(yaw + frameStep * 0.05);
        if (speed < 0.4) speed = static_cast<float>(speed + frameStep * 0.01);
        aim(orangeStars, yaw, speed);
        aim(funStars, yaw, speed);
        aim(redStars, yaw, speed);
    }
    if (kStarCruiseFrom < p && p < kStarCruiseEnd) {
        aim(orangeStars, 180, 0.4f);
        aim(funStars, 180, 0.4f);
        aim(redStars, 180, 0.4f);
    }
}

void StarScene::draw() {
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    blendState.setBlendMode(kBlendAdditive);
    orangeStars.draw();
    blendState.setBlendMode(kBlendAdditive);
    funStars.draw();
    blendState.setBlendMode(kBlendAdditive);
    redStars.draw();
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    blendState.setBlendMode(kBlendOff);
}
