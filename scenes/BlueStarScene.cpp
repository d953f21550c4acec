/*
 * Implements the star cloud: StarField owns a fixed array of stars and one sprite image, init
 * seeds their positions and velocities, spin accumulates rotation angles, and draw advances, turns
 * and renders every star in one pass per frame. BlueStarScene builds two fields in its constructor
 * and drives only starField, spinning it while the music position lies in a half-open schedule
 * window.
 */
#include "scenes/BlueStarScene.h"

#include <GL/gl.h>

#include <cmath>

#include "audio/MusicPlayer.h"
#include "shell/Helpers.h"
#include "timeline/Schedule.h"

// count must equal the length of the stars array allocated here (1000); every loop over stars
// trusts count.
StarField::StarField() : rotation{0, 0, 0}, count(1000), image(new Image()), stars(new Star[1000]()), textureName(0) {}

StarField::~StarField() {
    delete[] stars;
    delete image;
}

void StarField::init(float x, float y, float z, const char *memberName) {
    image->loadTga(memberName);
    textureName = genTexture();
    image->setTexture(textureName);
    for (int32_t i = 0; i < count; ++i) {
        Star &star = stars[i];
        star.position = {x, y, z};
        // Draw order z, y, x: the random sequence is part of the look.
        star.velocity.z = static_cast<float>((randomUnit() - 0.5) * 0.02);
        star.velocity.y = static_cast<float>((randomUnit() - 0.5) * 0.02);
        star.velocity.x = static_cast<float>((randomUnit() - 0.5) * 0.02);
    }
    // Star 0 still consumes its three random draws, so the velocities of later stars do not shift;
    // draw never moves it, so its screenPosition keeps its zero fill.
    if (count > 0) stars[0].position = {0, 0, 0};
}

void StarField::spin(float step) {
    rotation.x = rotation.x + step;
    rotation.y = static_cast<float>(rotation.y + 3.0 * step);
    rotation.z = static_cast<float>(rotation.z + 2.0 * step);
}

void StarField::draw() {
    glDisable(GL_CULL_FACE);

    // Angles in radians from quarter degrees; the same for every star.
    const float k = 0.017453292f;
    // Degrees to radians after the quarter-degree scale: rotation.x = 360 gives 360 * 0.25 *
    // 0.01745 ≈ 1.571 rad, a quarter turn.
    const double ax = rotation.x * 0.25 * k;
    const double ay = rotation.y * 0.25 * k;
    const double az = rotation.z * 0.25 * k;
    const double sinX = std::sin(ax), cosX = std::cos(ax);
    const double sinY = std::sin(ay), cosY = std::cos(ay);
    const double sinZ = std::sin(az), cosZ = std::cos(az);

    // The first star stays at the origin.
    for (int32_t i = 1; i < count; ++i) {
        Star &star = stars[i];
        star.position.x += star.velocity.x;
        star.position.y += star.velocity.y;
        star.position.z += star.velocity.z;
        // Turn about the pivot (-0.1, -0.2, -0.3): x, then y, then z.
        const float a = static_cast<float>(star.position.x + 0.1);
        const float b = static_cast<float>(star.position.y + 0.2);
        const float c = static_cast<float>(star.position.z + 0.3);
        // With all angles 0 the chain reduces to y1 = b, z1 = c, x2 = a, z2 = c, so screenPosition
        // equals position.
        const float y1 = static_cast<float>(b * cosX - c * sinX);
        const float z1 = static_cast<float>(b * sinX + c * cosX);
        const float x2 = static_cast<float>(a * cosY + z1 * sinY);
        const float z2 = static_cast<float>(-a * sinY + z1 * cosY);
        const double x3 = x2 * cosZ - y1 * sinZ;
        const double y3 = x2 * sinZ + y1 * cosZ;
        star.screenPosition = {static_cast<float>(x3 - 0.1), static_cast<float>(y3 - 0.2),
                               static_cast<float>(z2 - 0.3)};
    }

    // State is set once before the loop; with depth testing off, overlapping sprites add up
    // instead of hiding each other.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, textureName);
    glEnable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    for (int32_t i = 0; i < count; ++i) {
        const Vec3 &at = stars[i].screenPosition;
        image->drawQuad(at.x, at.y, static_cast<float>(at.z * 9.0));
    }
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

BlueStarScene::BlueStarScene() {
    blueField.init(0, 0, 0, "star_blue_16x16.tga");
    starField.init(0, 0, 0, "star_orange_16x16.tga");
}

// Members are destroyed in reverse order: starField, then blueField.
BlueStarScene::~BlueStarScene() = default;

void BlueStarScene::update(float frameStep, MusicPlayer &player) {
    using namespace schedule;
    const int32_t p = player.position();
    // At frameStep 1, rotation.y grows by 0.075 quarter degrees per call.
    if (kStarCloudSpinFrom <= p && p < kStarCloudSpinEnd) starField.spin(frameStep * 0.025f);
}

void BlueStarScene::draw() { starField.draw(); }
