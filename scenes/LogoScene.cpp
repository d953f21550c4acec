/*
 * Shows a two-half logo. The back pair is drawn on every call, and the front pair is drawn over it
 * only while showFront is set. update flips showFront each time blinkTimer passes 1.
 */
#include "scenes/LogoScene.h"

#include <GL/gl.h>

LogoScene::LogoScene() : blinkTimer(0), showFront(false) {
    backLeftImage.loadTga("kvorbk_left_256x256.tga");
    backLeftImage.setTexture(genTexture());
    backRightImage.loadTga("kvorbk_right_256x256.tga");
    backRightImage.setTexture(genTexture());
    leftImage.loadTga("kvor_left_256x256.tga");
    leftImage.setTexture(genTexture());
    rightImage.loadTga("kvor_right_256x256.tga");
    rightImage.setTexture(genTexture());
}

// Members are destroyed in reverse order: blendState, then the four pictures.
LogoScene::~LogoScene() = default;

void LogoScene::update(float frameStep, MusicPlayer &) {
    // With a frameStep of 16 the timer gains 0.016 per call, so the front flips after about 63
    // calls.
    blinkTimer = static_cast<float>(blinkTimer + frameStep * 0.001);
    if (blinkTimer > 1.0) {
        showFront = !showFront;
        blinkTimer = 0; // the excess is dropped
    }
}

void LogoScene::draw() {
    blendState.setBlendMode(kBlendAdditive);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    backLeftImage.bindTexture();
    // Both halves sit 0.4 either side of the centre. The front halves use the same places, so each
    // one lands on its back half.
    backLeftImage.drawQuad(-0.4f, 0, 0);
    backRightImage.bindTexture();
    backRightImage.drawQuad(0.4f, 0, 0);
    if (showFront) {
        leftImage.bindTexture();
        leftImage.drawQuad(-0.4f, 0, 0);
        rightImage.bindTexture();
        rightImage.drawQuad(0.4f, 0, 0);
    }
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    blendState.setBlendMode(kBlendOff);
}
