// Image::drawScreenQuad, the flat quad of the title sequence: normalised
// device coordinates, both matrices restored afterwards, no texture or blend
// state touched.
#include <GL/gl.h>

#include "gfx/Image.h"

void Image::drawScreenQuad(float x, float y, float z, float alphaLevel) {
    const float w = (width * 2) * 0.0015625f;
    const float h = (height * 2) * 0.0020833334f;
    const float right = x + w;
    const float top = y + h;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
    glColor4f(alphaLevel, alphaLevel, alphaLevel, alphaLevel);
    glTexCoord2i(0, 1);
    glVertex3f(x, y, z);
    glTexCoord2i(1, 1);
    glVertex3f(right, y, z);
    glTexCoord2i(1, 0);
    glVertex3f(right, top, z);
    glTexCoord2i(0, 0);
    glVertex3f(x, top, z);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
