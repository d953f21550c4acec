// The quad operations of Image. None of them chooses a blend mode; only
// drawFullScreen binds a texture. Texture coordinate t = 0 is the quad's top
// edge, so the first row of pixels (the top of the picture) shows at the top.
#include <GL/gl.h>

#include "gfx/Image.h"
#include "gfx/Quad.h"

namespace {

// Single-precision 1/640 and 1/480: a picture covers the share of the
// 640 x 480 display that its size in pixels gives.
constexpr float kPixelWidth = 0.0015625f;
constexpr float kPixelHeight = 0.0020833334f;

// The quad of drawQuad and drawQuadTransformed, lower-left corner at (x, y, z).
void emitQuad(float x, float y, float z, float w, float h) {
    const float right = x + w;
    const float top = y + h;
    glBegin(GL_QUADS);
    glColor4f(1, 1, 1, 1);
    glTexCoord2i(0, 1);
    glVertex3f(x, y, z);
    glTexCoord2i(1, 1);
    glVertex3f(right, y, z);
    glTexCoord2i(1, 0);
    glVertex3f(right, top, z);
    glTexCoord2i(0, 0);
    glVertex3f(x, top, z);
    glEnd();
}

} // namespace

void emitViewportQuad(float alpha) {
    glBegin(GL_QUADS);
    glColor4f(1, 1, 1, alpha);
    glTexCoord2i(0, 1);
    glVertex3i(-1, -1, -1);
    glTexCoord2i(1, 1);
    glVertex3i(1, -1, -1);
    glTexCoord2i(1, 0);
    glVertex3i(1, 1, -1);
    glTexCoord2i(0, 0);
    glVertex3i(-1, 1, -1);
    glEnd();
}

void pushIdentityTransforms() {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
}

void popTransforms() {
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void Image::drawFullScreen() {
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    pushIdentityTransforms();
    emitViewportQuad(alpha);
    popTransforms();
}

void Image::drawQuad(float x, float y, float z) {
    const float w = (width * 2) * kPixelWidth;
    const float h = (height * 2) * kPixelHeight;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(w * -0.5f, h * -0.5f, -2);
    emitQuad(x, y, z, w, h);
}

void Image::drawQuadTransformed(float x, float y, float z, float rotX, float rotY, float rotZ, float scaleX,
                                float scaleY, float scaleZ) {
    const float w = (width * 2) * kPixelWidth;
    const float h = (height * 2) * kPixelHeight;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(scaleX, scaleY, scaleZ);
    glTranslatef(w * -0.5f, h * -0.5f, -2);
    glRotatef(rotX, 1, 0, 0);
    glRotatef(rotY, 0, 1, 0);
    glRotatef(rotZ, 0, 0, 1);
    emitQuad(x, y, z, w, h);
}
