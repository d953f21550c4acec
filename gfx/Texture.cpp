// Texture names, uploads and in-place updates. Every operation but
// genTexture leaves its texture bound to GL_TEXTURE_2D. Textures are never
// deleted: they live until the context ends.
#include <GL/gl.h>

#include "gfx/Image.h"

namespace {

// Both filters of every upload; the deliverable's setting, handed down by the
// shell at start-up.
GLint textureFilter = GL_LINEAR;

// Pixel format for an Image's pixel size; 0 when no picture can be made.
GLenum pixelFormat(int bytesPerPixel) {
    switch (bytesPerPixel) {
        case 4: return GL_RGBA;
        case 3: return GL_RGB;
        default: return 0;
    }
}

// Pixel rows are packed (a row of 3-byte pixels need not be a multiple of 4
// bytes): OpenGL reads exactly width x height pixels, and the unpack
// alignment is back at its previous value afterwards.
class PackedRows {
public:
    PackedRows() {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &saved_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~PackedRows() { glPixelStorei(GL_UNPACK_ALIGNMENT, saved_); }

private:
    GLint saved_ = 4;
};

} // namespace

void setTextureFilter(int filter) { textureFilter = filter; }

unsigned genTexture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

void uploadTexture(unsigned name, Image &image) {
    glBindTexture(GL_TEXTURE_2D, name);
    const GLenum format = pixelFormat(image.bytesPerPixel);
    if (format) {
        const GLint internal = format == GL_RGBA ? GL_RGBA8 : GL_RGB8;
        PackedRows packed;
        glTexImage2D(GL_TEXTURE_2D, 0, internal, image.width, image.height, 0, format, GL_UNSIGNED_BYTE, image.pixels);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, textureFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, textureFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
}

void Image::setTexture(unsigned name) {
    texture = name;
    uploadTexture(name, *this);
}

void Image::bindTexture() { glBindTexture(GL_TEXTURE_2D, texture); }

void Image::updateTexture(unsigned name) {
    glBindTexture(GL_TEXTURE_2D, name);
    const GLenum format = pixelFormat(bytesPerPixel);
    if (format) {
        PackedRows packed;
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
    }
}
