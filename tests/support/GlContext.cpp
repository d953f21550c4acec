/*
 * Sets up one GLUT window per process and reads what the tests draw into it. openGlContext must
 * succeed before the other functions are called, because they all act on the context it makes
 * current. resetGlState sets the fixed drawing state and clears both buffers. readBackRgb and
 * pixelAt read the back buffer bottom row first. eyeToWindow computes by hand the same projection
 * that resetGlState gives gluPerspective, so tests can predict where an eye-space point lands.
 */
#include "support/GlContext.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>

bool openGlContext() {
    // Kept across calls, so after the first success later calls return true without calling
    // glutInit again.
    static int window = 0;
    if (window) return true;
    // Checked before glutInit, so a missing display ends in a false return and a message on
    // stderr.
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "openGlContext: DISPLAY is not set\n");
        return false;
    }
    // glutInit takes a modifiable argc and argv, so the program name lives in a writable array.
    int argc = 1;
    char name[] = "velmora-test";
    char *argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(kGlWidth, kGlHeight);
    glutInitWindowPosition(0, 0);
    window = glutCreateWindow("velmora-test");
    // An empty display callback is registered because the tests draw directly and never wait for
    // redisplay.
    glutDisplayFunc([] {});
    // Let the server map the window so every pixel of it belongs to us.
    for (int i = 0; i < 10; ++i) glutMainLoopEvent();
    return window != 0;
}

void resetGlState() {
    glViewport(0, 0, kGlWidth, kGlHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(kGlWidth) / kGlHeight, 0.1, 350.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glShadeModel(GL_SMOOTH);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    // Set even though blending is off, so a test that enables blending starts with (GL_SRC_ALPHA,
    // GL_ONE).
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glColor4f(1, 1, 1, 1);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

std::vector<uint8_t> readBackRgb() {
    std::vector<uint8_t> rgb(static_cast<size_t>(kGlWidth) * kGlHeight * 3);
    // Waits for all drawing to finish before the pixels are read.
    glFinish();
    glReadBuffer(GL_BACK);
    // An alignment of 1 packs the rows tightly, which makes the buffer exactly width * height * 3
    // bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kGlWidth, kGlHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

Rgb pixelAt(const std::vector<uint8_t> &rgb, int x, int y) {
    // Row y = 0 is the bottom row. For example, (x 10, y 2) starts at byte (2 * 640 + 10) * 3 =
    // 3870.
    size_t at = (static_cast<size_t>(y) * kGlWidth + static_cast<size_t>(x)) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

void eyeToWindow(float x, float y, float z, double &winX, double &winY) {
    // gluPerspective: f = cot(fovy / 2); clip x = f / aspect * x, clip y = f * y,
    // clip w = -z.
    const double f = 1.0 / std::tan(45.0 * 3.14159265358979323846 / 360.0);
    const double aspect = static_cast<double>(kGlWidth) / kGlHeight;
    const double ndcX = (f / aspect) * x / -z;
    const double ndcY = f * y / -z;
    // NDC runs from -1 to 1 and maps onto 0..width. For example, eye (1, 0, -2) gives ndcX = 1.811
    // / 2 = 0.905 and winX = 1.905 * 320, about 609.7, while (0, 0, -z) lands at (320, 240).
    winX = (ndcX + 1.0) * 0.5 * kGlWidth;
    winY = (ndcY + 1.0) * 0.5 * kGlHeight;
}
