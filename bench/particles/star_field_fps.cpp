// Frames per second of the star field: the star scene itself (StarScene: its
// three systems of 2000 + 100 + 100 particles; 16 x 16 and two 128 x 128
// pictures, each uploaded again at every draw), stepped and drawn back to
// back outside its cue windows, in a 640 x 480 window. Run under Xvfb with Mesa's software
// renderer:
//   bash bench/particles/bench_star_field.sh build [seconds]  (Xvfb started for it)
// Prints the frame count, seconds and frames per second of the whole field,
// then of parts of it: draw without update, the 2000 small stars alone, the
// two glow clouds alone, and the three texture uploads alone. Fill rate is
// the limit: glow squares near the eye cover the screen many times over.
#define GL_GLEXT_PROTOTYPES
#include <GL/freeglut.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "audio/MusicPlayer.h"
#include "gfx/RenderState.h"
#include "platform/crt.h"
#include "scenes/StarScene.h"
#include "support/TestArchive.h"

namespace {

// A soft round spot, as the star pictures are.
Bytes spot(int side) {
    Bytes rgba(static_cast<size_t>(side * side * 4));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double dx = (x + 0.5) / side - 0.5, dy = (y + 0.5) / side - 0.5;
            const double v = 1.0 - 2.0 * std::sqrt(dx * dx + dy * dy);
            uint8_t *p = &rgba[static_cast<size_t>((y * side + x) * 4)];
            p[0] = 255;
            p[1] = 180;
            p[2] = 60;
            p[3] = static_cast<uint8_t>(v > 0 ? v * 255 : 0);
        }
    return rgba;
}

enum class Mode { Full, DrawOnly, OrangeOnly, GlowsOnly, UploadOnly };

// A player without music: the position answers -1, outside every cue.
MusicPlayer noMusic;

// The parts are drawn as StarScene::draw draws them, each alone.
void frame(StarScene &field, Mode mode) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (mode == Mode::Full || mode == Mode::DrawOnly) {
        if (mode == Mode::Full) field.update(3.5f, noMusic); // each system steps by 0.35
        field.draw();
        glutSwapBuffers();
        return;
    }
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    if (mode == Mode::UploadOnly) {
        field.orangeStars.image.setTexture(field.orangeStars.textureName);
        field.funStars.image.setTexture(field.funStars.textureName);
        field.redStars.image.setTexture(field.redStars.textureName);
    } else {
        if (mode != Mode::GlowsOnly) {
            field.blendState.setBlendMode(kBlendAdditive);
            field.orangeStars.draw();
        }
        if (mode != Mode::OrangeOnly) {
            field.blendState.setBlendMode(kBlendAdditive);
            field.funStars.draw();
            field.blendState.setBlendMode(kBlendAdditive);
            field.redStars.draw();
        }
    }
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    field.blendState.setBlendMode(kBlendOff);
    glutSwapBuffers();
}

// Fragments that one frame writes (GL_SAMPLES_PASSED), averaged over frames.
double fragmentsPerFrame(StarScene &field, Mode mode, int frames) {
    GLuint query = 0;
    glGenQueries(1, &query);
    double total = 0;
    for (int i = 0; i < frames; ++i) {
        glBeginQuery(GL_SAMPLES_PASSED, query);
        frame(field, mode);
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint count = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
        total += count;
    }
    glDeleteQueries(1, &query);
    return total / frames;
}

void measure(const char *label, StarScene &field, Mode mode, double seconds) {
    const double fragments = fragmentsPerFrame(field, mode, 5); // also the warm-up
    const auto start = std::chrono::steady_clock::now();
    long frames = 0;
    double elapsed = 0;
    do {
        frame(field, mode);
        ++frames;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < seconds);
    std::printf("%-32s %6ld frames in %5.2f s: %7.1f frames per second, %6.2f M fragments a frame\n", label, frames,
                elapsed, frames / elapsed, fragments / 1e6);
}

} // namespace

int main(int argc, char **argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "star_field_fps: no display (run it under xvfb-run)\n");
        return 1;
    }
    int glutArgc = 1;
    glutInit(&glutArgc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(640, 480);
    glutCreateWindow("star_field_fps");
    glutDisplayFunc([] {});
    for (int i = 0; i < 10; ++i) glutMainLoopEvent();
    std::printf("Renderer: %s\n", reinterpret_cast<const char *>(glGetString(GL_RENDERER)));

    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 640.0 / 480.0, 0.1, 350.0);
    glMatrixMode(GL_MODELVIEW);
    glClearColor(0, 0, 0, 1);
    glDepthFunc(GL_LEQUAL);

    ScopedWorkDir dir;
    if (!writeArchive("demo.taa", {{"star_orange_16x16.tga", makeTgaFromRgb(16, 16, 32, spot(16))},
                                   {"star_fun.tga", makeTgaFromRgb(128, 128, 32, spot(128))},
                                   {"star_red.tga", makeTgaFromRgb(128, 128, 32, spot(128))}}))
        return 1;
    crtSrand(1);
    StarScene field;
    if (field.funStars.image.width != 128) {
        std::fprintf(stderr, "star_field_fps: the star pictures did not load\n");
        return 1;
    }

    measure("star field (update + draw)", field, Mode::Full, seconds);
    measure("star field (draw only)", field, Mode::DrawOnly, seconds);
    measure("2000 orange stars (draw only)", field, Mode::OrangeOnly, seconds);
    measure("2 x 100 glows (draw only)", field, Mode::GlowsOnly, seconds);
    measure("texture uploads only", field, Mode::UploadOnly, seconds);
    return 0;
}
