/*
 * Drives the cow scene: update derives a visibility flag, the mask level, zoom and drift from the
 * music position and pushes the level into the mask, and draw renders the cow with an alpha test
 * and then multiplies the frame by the mask. update must run before draw each frame, since it
 * clears visible first.
 */
#include "scenes/CowScene.h"

#include <GL/gl.h>

#include <cstdint>

#include "audio/MusicPlayer.h"
#include "timeline/Schedule.h"

CowScene::CowScene() : visible(false), level(-255), zoom(-8), drift(1.0f) {
    image.loadTga("cow1_256x256.tga");
    image.setTexture(genTexture());
    mask.create(64, 64);
    mask.setPattern(LiveTexture::kAlphaMask);
    mask.update(1.0f);
    level = -255;
    drift = 1.0f;
    zoom = -8;
    visible = false;
}

// Members are destroyed in reverse order: mask, blendState, image.
CowScene::~CowScene() = default;

void CowScene::update(float frameStep, MusicPlayer &player) {
    visible = false;
    using namespace schedule;
    const int32_t p = player.position();

    // Every bound is strict on both sides.
    if ((kMaskOpensFrom < p && p < kMaskClosesFrom) || (kMaskOpensAgainFrom < p && p < kMaskClosesAgainFrom)) {
        visible = true;
        // From -255 at 0.25 per step unit, level reaches the -110 cap after 580 units of
        // frameStep.
        level = static_cast<float>(level + frameStep * 0.25);
        if (level > -110) level = -110;
    }
    if ((kMaskClosesFrom < p && p < kMaskClosedAt) || (kMaskClosesAgainFrom < p && p < kMaskClosedAgainAt)) {
        visible = true;
        level = static_cast<float>(level - frameStep * 0.25);
        if (level < -255) level = -255;
    }
    // Runs after the other cues, so it adds on top of them if windows overlap. Level climbs from
    // -255 to 255 over 5610 units; zoom goes from -8 to its cap 57 over about 9750 units,
    // shrinking the drawn scale from 72 to 7.
    if (p > kCowZoomFrom) {
        visible = true;
        level = static_cast<float>(level + frameStep * 0.09090909090909091);
        if (level > 255) level = 255;
        zoom = static_cast<float>(zoom + static_cast<double>(frameStep) * 0.006666667f);
        drift = static_cast<float>(drift - static_cast<double>(frameStep) * 0.00005f);
        if (drift < 0) drift = 0;
        if (zoom > 57) zoom = 57;
    }

    // level stays within -255..255 (a NaN step would leave it NaN: keep the
    // mask closed rather than convert it).
    mask.level = (level == level) ? static_cast<int32_t>(level) : -255;
    mask.update(frameStep * 0.02f);
}

void CowScene::draw() {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    if (visible) {
        blendState.setBlendMode(kBlendOff);
        glEnable(GL_ALPHA_TEST);
        // Blending is off, so texels with alpha 0.5 or less are discarded rather than mixed.
        glAlphaFunc(GL_GREATER, 0.5f);
        glDisable(GL_DEPTH_TEST);
        image.bindTexture();
        const float s = 64 - zoom;
        image.drawQuadTransformed(static_cast<float>(drift * 0.14), static_cast<float>(drift * -0.2), -10, 0, 0, 0, s,
                                  s, 1);
        glDisable(GL_ALPHA_TEST);
        // Keeps alpha/255 of everything drawn before in the frame.
        blendState.setBlendMode(kBlendMask);
        mask.draw();
    }
    // Restored whether or not the cow was drawn.
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    blendState.setBlendMode(kBlendOff);
}
