/*
 * Draws the title sequence from a table of time windows. On each frame runTitleSequence checks the
 * music position against every window; for each window that contains it, runWindow draws that
 * window's quads and then steps the fade levels the window owns. A quad names its picture, its
 * offset from titleBaseX/titleBaseY and the titleAlpha entry it is drawn with, so quads that share
 * an entry fade together. The levels live only in titleAlpha, which keeps its values between
 * frames and between windows.
 */
#include "timeline/TitleSequence.h"

#include "gfx/Image.h"
#include "gfx/RenderState.h"
#include "timeline/Show.h"
#include "timeline/Schedule.h"

float titleAlpha[5] = {0, 0, 0, 0, 0};
float titleBaseX = 0.2f;
float titleBaseY = -0.2f;

namespace {

enum Picture { T, A, LBRI, X, PRODU, CTIONS, DOT, PRES, ENTS };

// One quad: its picture, its offset from the base and its fade level.
struct Quad {
    Picture picture;
    double dx, dy;
    int level;
};

const Quad Q1 = {T, -1.0, 0, 0}, Q2 = {A, -0.72, 0, 1}, Q3 = {A, -0.47, 0, 2}, Q4 = {LBRI, -0.25, 0, 3},
           Q5 = {X, 0.43, 0, 3}, Q6 = {PRODU, -1.0, -0.35, 4}, Q7 = {CTIONS, -0.2, -0.35, 4};
const Quad D1 = {DOT, -0.95, 0, 0}, D2 = {DOT, 0.35, 0, 0}, D3 = {DOT, -0.7, 0, 1}, D4 = {DOT, 0.14, 0, 1},
           D5 = {DOT, -0.5, 0, 2}, D6 = {DOT, -0.11, 0, 2};
const Quad P1 = {PRES, -1.0, 0, 3}, P2 = {ENTS, -0.2, 0, 3};

enum Fade { RISE, FALL };

struct Window {
    int32_t from, to; // from inclusive, to exclusive
    bool setLettersFull;
    Quad quads[7];
    int quadCount;
    Fade fade;
    int firstLevel, lastLevel; // levels the fade step moves
    double rate;
};

const double kSlow = 0.005, kMedium = 1.0 / 150.0, kFast = 0.02;

using namespace schedule;

const Window kWindows[] = {
    {kTitleFrom, kTitleSecondLetter, false, {Q1}, 1, RISE, 0, 0, kSlow},
    {kTitleSecondLetter, kTitleThirdLetter, false, {Q1, Q2}, 2, RISE, 1, 1, kMedium},
    {kTitleThirdLetter, kTitleLbrix, false, {Q1, Q2, Q3}, 3, RISE, 2, 2, kMedium},
    {kTitleLbrix, kTitleProductions, false, {Q1, Q2, Q3, Q4, Q5}, 5, RISE, 3, 3, kFast},
    {kTitleProductions, kTitleFadeOut, true, {Q1, Q2, Q3, Q4, Q5, Q6, Q7}, 7, RISE, 4, 4, kFast},
    {kTitleFadeOut, kDotsFrom, false, {Q1, Q2, Q3, Q4, Q5, Q6, Q7}, 7, FALL, 0, 4, kSlow},
    {kDotsFrom, kDotsSecondPair, false, {D1, D2}, 2, RISE, 0, 0, kMedium},
    {kDotsSecondPair, kDotsThirdPair, false, {D1, D2, D3, D4}, 4, RISE, 1, 1, kMedium},
    {kDotsThirdPair, kPresentsFadeOut, false, {D1, D2, D3, D4, D5, D6}, 6, RISE, 2, 2, kMedium},
    {kPresentsFrom, kPresentsFadeOut, false, {P1, P2}, 2, RISE, 3, 3, kFast},
    {kPresentsFadeOut, kTitleEnd, false, {P1, P2}, 2, FALL, 3, 3, kSlow},
};

// Pictures from DOT on are offset into presentsImages: PRES (7) gives presentsImages[1], while
// LBRI (2) gives letterImages[2].
Image &pictureOf(Picture picture) { return picture >= DOT ? presentsImages[picture - DOT] : letterImages[picture]; }

// Moves a level by frameStep * rate and clamps it at the end of the range: at kFast (0.02) with a
// frameStep of 1, a level climbs from 0 to 1 in 50 frames; kMedium takes 150 frames and kSlow 200.
void fadeStep(float &level, Fade fade, float frameStep, double rate) {
    if (fade == RISE) {
        level = (float)((double)level + (double)frameStep * rate);
        if (level >= 1.0f) level = 1.0f;
    } else {
        level = (float)((double)level - (double)frameStep * rate);
        if (level <= 0.0f) level = 0.0f;
    }
}

void runWindow(const Window &window, float frameStep) {
    renderState.setBlendMode(kBlendTitleAdditive);
    if (window.setLettersFull) {
        // This runs on every frame of the window, before drawing, so the letters show at full
        // level while the lower word fades in.
        for (int k = 0; k < 4; ++k) titleAlpha[k] = 1.0f;
    }
    for (int i = 0; i < window.quadCount; ++i) {
        const Quad &quad = window.quads[i];
        Image &image = pictureOf(quad.picture);
        image.bindTexture();
        image.drawScreenQuad((float)((double)titleBaseX + quad.dx), (float)((double)titleBaseY + quad.dy), 0.0f,
                             titleAlpha[quad.level]);
    }
    // Quads were drawn with each level as it stood before this frame's step, so the step first
    // shows on the next frame.
    for (int k = window.firstLevel; k <= window.lastLevel; ++k) {
        fadeStep(titleAlpha[k], window.fade, frameStep, window.rate);
    }
    renderState.setBlendMode(kBlendOff);
}

} // namespace

void runTitleSequence(int32_t musicPos, float frameStep) {
    for (const Window &window : kWindows) {
        // Windows may overlap: the third dot pair runs until kPresentsFadeOut alongside the
        // presents window. Each window that contains the position then runs, in table order.
        if (musicPos >= window.from && musicPos < window.to) runWindow(window, frameStep);
    }
}
