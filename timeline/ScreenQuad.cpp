// Image::drawScreenQuad: the title sequence's flat quads, sized by the
// picture's pixels as a share of a 640 x 480 display.
#include <GL/gl.h>

#include "gfx/Image.h"
#include "gfx/Quad.h"

void Image::drawScreenQuad(float x, float y, float z, float alpha) {
    const float w = width * 2 * 0.0015625f;
    const float h = height * 2 * 0.0020833334f;
    pushIdentityTransforms();
    glBegin(GL_QUADS);
    glColor4f(alpha, alpha, alpha, alpha);
    glTexCoord2f(0, 1);
    glVertex3f(x, y, z);
    glTexCoord2f(1, 1);
    glVertex3f(x + w, y, z);
    glTexCoord2f(1, 0);
    glVertex3f(x + w, y + h, z);
    glTexCoord2f(0, 0);
    glVertex3f(x, y + h, z);
    glEnd();
    popTransforms();
}
