#include "scenes/LiveTexture.h"

#include <cmath>
#include <cstdint>

#include "platform/crt.h"
#include "shell/Helpers.h"

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel words are composed for a little-endian machine");

// Largest side accepted by create: keeps width x height x 4 inside the
// Image's signed 32-bit byte size and its 16-bit sides.
constexpr int kMaxSide = 8192;

// Table index of an integer angle in whole degrees, wrapped into 0..359.
inline int wrap360(int32_t a) {
    int r = a % 360;
    return r < 0 ? r + 360 : r;
}
inline int32_t S(int32_t a) { return sinTable[wrap360(a)]; }
inline int32_t C(int32_t a) { return cosTable[wrap360(a)]; }

// 0 below zero, else v / 512 truncated.
inline int32_t clip(int32_t v) { return v < 0 ? 0 : v >> 9; }

// A clipped sum as a colour byte. Four table entries can all be 32768 at
// once (cosTable[0], sinTable[90]), which clips to 256: hold it at 255 so it
// cannot spill into the next channel.
inline uint32_t toByte(int32_t v) { return v > 255 ? 255u : static_cast<uint32_t>(v); }

inline uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }

// x truncated toward zero, held inside int32 (phases only grow, and a
// converted value out of range would be undefined).
inline int32_t trunc32(double x) {
    if (std::isnan(x)) return 0;
    if (x <= INT32_MIN) return INT32_MIN;
    if (x >= INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(x);
}

} // namespace

LiveTexture::LiveTexture()
    : pixels(nullptr),
      image(nullptr),
      textureName(0),
      pattern(kColour),
      seed(0),
      phase{45, 230, 345},
      speed{0, 0, 0},
      level(0) {}

LiveTexture::~LiveTexture() { delete image; }

void LiveTexture::create(int width, int height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return;
    Image *made = new Image(width, height, 32);
    if (made->pixels == nullptr) {
        delete made;
        return;
    }
    delete image;
    image = made;
    pixels = reinterpret_cast<uint32_t *>(image->pixels);
    textureName = genTexture();
    image->setTexture(textureName);
    image->alpha = 1.0f;
    for (float &p : phase) p = static_cast<float>(crtRand());
    for (float &s : speed) s = std::fabs(2 * randomSigned());
}

void LiveTexture::setPattern(int n) { pattern = n; }

void LiveTexture::update(float step) {
    for (int i = 0; i < 3; ++i) phase[i] = static_cast<float>(phase[i] + static_cast<double>(step) * speed[i]);
    crtSrand(static_cast<unsigned>(seed));
    if (image == nullptr) return;

    const int w = image->width;
    const int h = image->height;
    uint32_t *out = pixels;
    if (pattern == kGrey) {
        // Grey.
        const int32_t P = trunc32(2.0 * phase[1]);
        int32_t V = trunc32(3.0 * phase[1]);
        int32_t X = trunc32(phase[2]);
        for (int32_t m = 1; m <= h; ++m) {
            V -= 1;
            X = trunc32(X + static_cast<double>(speed[1]));
            const int32_t b = P + m;
            const int32_t rowTerm = C(V) + S(X);
            for (int32_t n = 1; n <= w; ++n) {
                const uint32_t c = toByte(clip(C(b - 3 * n) + S(b + 2 * n) + rowTerm));
                *out++ = rgba(c, c, c, 255);
            }
        }
    } else if (pattern == kColour) {
        // Colour.
        const int32_t R0 = trunc32(4.0 * phase[1]);
        const int32_t Q0 = trunc32(6.0 * phase[1]);
        int32_t W = trunc32(5.0 * phase[2]);
        int32_t X = trunc32(2.0 * phase[2]);
        for (int32_t m = 1; m <= h; ++m) {
            const int32_t R = R0 + m;
            const int32_t Q = Q0 - m;
            W = trunc32(W + static_cast<double>(speed[0]));
            X = trunc32(X + static_cast<double>(speed[1]));
            for (int32_t n = 1; n <= w; ++n) {
                const int32_t E = R + 2 * n;
                const int32_t B = Q + n;
                const uint32_t red = toByte(clip(S(X + B) + C(E + Q) + C(R - 3 * n) + S(E)));
                const uint32_t green = toByte(clip(C(R) + C(W + E) + C(2 * R - 3 * n) + S(B)));
                const uint32_t blue = toByte(clip(S(E) + C(R + Q - 3 * n) + S(R + Q) + S(X)));
                *out++ = rgba(red, green, blue, 255);
            }
        }
    } else if (pattern == kAlphaMask) {
        // Alpha mask, shifted by level.
        const int32_t D0 = trunc32(4.0 * phase[1]);
        const int32_t M0 = trunc32(6.0 * phase[1]);
        int32_t X = trunc32(2.0 * phase[2]);
        for (int32_t m = 1; m <= h; ++m) {
            const int32_t D = D0 + 4 * m;
            const int32_t G = D0 + 8 * m;
            const int32_t M = M0 - 4 * m;
            X = trunc32(X + static_cast<double>(speed[1]));
            for (int32_t n = 1; n <= w; ++n) {
                const int32_t e = D + 8 * n;
                int64_t v = static_cast<int64_t>(clip(C(M + e) + S(M + X + 4 * n) + C(G - 8 * n) + S(e))) + level;
                if (v < 0) v = 0;
                if (v > 255) v = 255;
                *out++ = rgba(0, 0, 0, static_cast<uint32_t>(v));
            }
        }
    }
}

void LiveTexture::draw() {
    if (image == nullptr) return;
    image->updateTexture(textureName);
    image->drawFullScreen();
}
