/*
 * Draws a tunnel of copies of one cow picture. Each copy is placed and rotated from its layer
 * number, two tick counters and an approach value, all of which update advances from the frame
 * step. draw binds the texture once. drawCowLayer then places each copy from an identity
 * model-view matrix, so no copy inherits another's transform.
 */
#include "scenes/LittleCowScene.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>

#include "audio/MusicPlayer.h"
#include "gfx/Quad.h"
#include "timeline/Schedule.h"

namespace {

// counter + step, truncated toward zero; held inside int32 so that an absurd
// step cannot make the conversion undefined.
int32_t advanceTicks(int32_t ticks, float step) {
    // Summing in double lets the clamps below compare before converting, and a NaN step leaves the
    // counter as it was. For example, ticks 7 and step 1.6 give trunc(8.6) = 8.
    const double sum = std::trunc(static_cast<double>(ticks) + step);
    if (std::isnan(sum)) return ticks;
    if (sum <= INT32_MIN) return INT32_MIN;
    if (sum >= INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(sum);
}

} // namespace

LittleCowScene::LittleCowScene() : approach(1.0f), tiltTicks(0), swayTicks(0) {
    image.loadTga("little_cow_128x128.tga");
    image.setTexture(genTexture());
}

LittleCowScene::~LittleCowScene() = default;

void LittleCowScene::update(float frameStep, MusicPlayer &player) {
    using namespace schedule;
    const int32_t p = player.position();
    // approach grows only strictly inside the window, so the copies hold still before and after
    // it.
    if (kTunnelApproachFrom < p && p < kTunnelApproachEnd) approach = static_cast<float>(approach + frameStep);
    tiltTicks = advanceTicks(tiltTicks, frameStep);
    swayTicks = advanceTicks(swayTicks, frameStep);
}

void LittleCowScene::draw() {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    image.bindTexture();
    // Integer division makes tilt change only every 10 ticks and sway every 20; for example, 25
    // ticks give a tilt of 2.
    const float tilt = static_cast<float>(tiltTicks / 10);
    const float sway = static_cast<float>(swayTicks / 20);
    const float offset = static_cast<float>(approach * 0.004);

    // Far copy at full strength, 48 faint copies (layers 50..3), near copy.
    blendState.setBlendMode(kBlendAdditive);
    drawCowLayer(51, tilt, sway, offset, 1.0f);
    blendState.setBlendMode(kBlendAdditive);
    for (float layer = 50; layer > 2; layer -= 1) drawCowLayer(layer, tilt, sway, offset, 0.1f);
    blendState.setBlendMode(kBlendAdditive);
    drawCowLayer(1, tilt, sway, offset, 1.0f);

    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    blendState.setBlendMode(kBlendOff);
}

void LittleCowScene::drawCowLayer(float a, float b, float c, float d, float e) {
    // 3.14 rather than pi: the copies' phases are tuned to it.
    const double K = 3.14 / 180;
    const double K4 = 3.14 / 720;
    const GLboolean lighting = glIsEnabled(GL_LIGHTING);
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Depth is 2 sin(sway) + offset - layer/2, so higher layers sit farther away. For example,
    // layer 51 with sway 0 and offset 0.004 gives z = -25.496.
    glTranslatef(0, 0, static_cast<float>(2 * std::sin(c * K) + d - 0.5 * a));
    glRotatef(static_cast<float>(60 * std::cos((a + b) * K)), 1, 0, 0);
    glRotatef(static_cast<float>(60 * std::sin((a + c) * K4)), 0, 1, 1);
    emitViewportQuad(e);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);

    glDisable(GL_TEXTURE_2D);
    if (depthTest) glEnable(GL_DEPTH_TEST);
    if (lighting) glEnable(GL_LIGHTING);
}
