/*
 * Draws two greetings pictures as translucent quads with the depth test off. The left one is drawn
 * on every call; the right one only once update has seen the music position pass its cue, and
 * nothing ever resets that.
 */
#include "scenes/GreetingsScene.h"

#include <GL/gl.h>

#include <cstdint>

#include "audio/MusicPlayer.h"
#include "timeline/Schedule.h"

GreetingsScene::GreetingsScene() : showRight(false) {
    leftImage.loadTga("left_xmas_greets_256x256.tga");
    leftImage.setTexture(genTexture());
    rightImage.loadTga("right_greets_256x256.tga");
    rightImage.setTexture(genTexture());
}

GreetingsScene::~GreetingsScene() = default;

void GreetingsScene::update(float, MusicPlayer &player) {
    if (player.position() > schedule::kRightGreetingsFrom) showRight = true; // never cleared
}

void GreetingsScene::draw() {
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    blendState.setBlendMode(kBlendTranslucent);
    leftImage.bindTexture();
    leftImage.drawQuadTransformed(-0.7f, -0.85f, 0, 0, 0, 0, 1, 1, 1);
    if (showRight) {
        rightImage.bindTexture();
        rightImage.drawQuadTransformed(0.1f, -0.85f, 0, 0, 0, 0, 1, 1, 1);
    }
    // Restores the depth test and turns blending off for whatever draws next.
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    blendState.setBlendMode(kBlendOff);
}
