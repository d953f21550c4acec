// One picture in memory, its OpenGL texture, and the quad operations that
// draw it.
#pragma once

#include <cstdint>

class Image {
public:
    // Empty: no pixels, sizes 0, alpha 1.0, texture 0.
    Image();
    // Blank picture of the given size; pixels allocated, not cleared. A size
    // that cannot exist (negative, over 2^31 bytes) or no memory: empty.
    Image(int width, int height, int bitsPerPixel);
    // Frees the pixels; the texture stays alive.
    ~Image();
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;

    // Loads a TGA member of "demo.taa" (red-green-blue order, top row
    // first). A failed load leaves the Image exactly as it was: a missing
    // member, one shorter than its 18-byte header plus the pixels that the
    // header announces, negative sizes or depth, or no memory.
    void loadTga(const char *memberName);

    // Stores `name` in `texture` and uploads the pixels under it.
    void setTexture(unsigned name);
    // Binds `texture` to GL_TEXTURE_2D.
    void bindTexture();
    // Replaces the whole picture of texture `name` with the pixels.
    void updateTexture(unsigned name);

    // Over the whole viewport with opacity `alpha`; binds its own texture.
    void drawFullScreen();
    // At its quad size, centred 2 units in front of the eye, moved by (x, y, z).
    void drawQuad(float x, float y, float z);
    // As drawQuad, rotated (degrees) before and scaled after the offset.
    void drawQuadTransformed(float x, float y, float z, float rotX, float rotY, float rotZ, float scaleX, float scaleY,
                             float scaleZ);
    // Flat quad in normalised device coordinates, lower-left corner at
    // (x, y, z), colour (alpha, alpha, alpha, alpha). Binds nothing.
    void drawScreenQuad(float x, float y, float z, float alpha);

    unsigned char *pixels;
    int16_t width;
    int16_t height;
    int32_t byteSize;
    int8_t bitsPerPixel;
    int8_t bytesPerPixel;
    float alpha;
    unsigned texture;
};

// A new texture name (glGenTextures, count 1); binds nothing.
unsigned genTexture();
// Binds `name` and defines its picture from `image` (RGBA8 or RGB8; nothing
// for other depths), with the texture filter and GL_CLAMP wrap.
void uploadTexture(unsigned name, Image &image);
// The minification and magnification filter (GL_LINEAR or GL_NEAREST) of
// every later upload; GL_LINEAR until set. A build setting: the shell sets it
// once at start-up, before the first picture is uploaded.
void setTextureFilter(int filter);
