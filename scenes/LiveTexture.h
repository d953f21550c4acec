// A small square picture recomputed at every update from moving sums of the
// fixed-point sine and cosine tables (a plasma), uploaded into its texture and
// drawn over the whole screen. Patterns: 0 grey, 1 colour, 2 alpha mask.
#pragma once

#include <cstdint>

#include "gfx/Image.h"

class LiveTexture {
public:
    // The patterns by number (the `pattern` field): grey, colour, alpha mask.
    enum Pattern : int32_t { kGrey = 0, kColour = 1, kAlphaMask = 2 };

    // No picture yet: pattern 1 (kColour), seed 0, phases (45, 230, 345), level 0.
    LiveTexture();
    // Destroys the picture (if any); the texture stays alive.
    ~LiveTexture();
    LiveTexture(const LiveTexture &) = delete;
    LiveTexture &operator=(const LiveTexture &) = delete;

    // Makes the 32-bit picture and its texture, and draws random phases
    // (crtRand) and speeds (randomSigned). Needs a current GL context.
    void create(int width, int height);
    void setPattern(int n);
    // Advances the phases by step * speed, re-seeds the C generator with
    // `seed`, and recomputes the picture in the selected pattern (any other
    // pattern value computes nothing). Does nothing but the phases and the
    // re-seed before create.
    void update(float step);
    // Replaces the texture's picture and draws it over the whole viewport
    // with the blend mode the caller selected. Does nothing before create.
    void draw();

    uint32_t *pixels; // the picture's buffer; each word's bytes are R, G, B, A
    Image *image;
    unsigned textureName;
    int32_t pattern;
    int32_t seed;
    float phase[3];
    float speed[3];
    int32_t level; // added to every value of the mask pattern
};
