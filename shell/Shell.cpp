// The entry sequence of the show and three of its GLUT callbacks.
//
// Start-up runs in one fixed order and never stops on an error: a missing
// picture leaves an empty Image (drawn untextured), missing music leaves every
// window of the schedule closed. The only thing that ends start-up is the lack
// of a display, which nothing could draw on. Everything here runs on the
// thread that entered main.
#include "shell/Shell.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>

#include "gfx/Image.h"
#include "platform/bass.h"
#include "shell/DataFiles.h"
#include "shell/Display.h"
#include "shell/Helpers.h"
#include "timeline/FrameDriver.h"
#include "timeline/Roster.h"
#include "timeline/Show.h"

BuildSettings buildSettings;

namespace {

const char *const kTitle = "Velmora/Taalbrix Productions";

void setFogParameters() {
    const GLfloat black[4] = {0, 0, 0, 0};
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogfv(GL_FOG_COLOR, black);
    glFogf(GL_FOG_DENSITY, 0.95f);
    glHint(GL_FOG_HINT, GL_DONT_CARE);
    glFogf(GL_FOG_START, 50.0f);
    glFogf(GL_FOG_END, 300.0f);
}

} // namespace

void startUp(int argc, char **argv, const BuildSettings &settings) {
    // Console lines appear as they are written, also through a pipe.
#ifdef _WIN32
    // Windows' C run-time has no line buffering (it takes _IOLBF as full
    // buffering): unbuffered there.
    setvbuf(stdout, nullptr, _IONBF, 0);
#else
    setvbuf(stdout, nullptr, _IOLBF, 0);
#endif
    buildSettings = settings;
    setTextureFilter(settings.textureFilter);
    frameCount = 0;
    buildTrigTables();
    void *probe = probeDisplay(settings.name, argc, argv);
    if (!probe) exit(1);
    glutInit(&argc, argv);
    closeDisplayProbe(probe);
    initGraphics(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH, 640, 480, 0, 0, kTitle, settings.fullScreen);
    initGLState();
    glutReshapeFunc(onReshape);
    glutDisplayFunc(onDisplay);
    glutKeyboardFunc(onKeyboard);
    glutTimerFunc(1, onTimer, 0);
    glutSetCursor(GLUT_CURSOR_NONE);

    musicPlayer.init(0, 44100, 0.5f);
    musicPlayer.listDevices();
    musicPlayer.load("kvor.mp3", 0);
    reportMusic(musicPlayer, "kvor.mp3");
    printf("Loading...\n");

    glEnable(GL_TEXTURE_2D);
    watchPictureLoads();
    roster::createAll(); // the title's pictures, then the scenes
    reportPictureLoads();

    setFogParameters();
}

void tearDown() { roster::destroyAll(); }

void onReshape(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A minimised window reports height 0: taken as 1 pixel high, so the
    // aspect ratio stays finite (nothing of it is visible anyway).
    const double aspect = (double)width / (double)(height > 0 ? height : 1);
    gluPerspective(45.0, aspect, (double)0.1f, 350.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void onTimer(int) {
    glutPostRedisplay();
    glutTimerFunc(5, onTimer, 0);
}

void onKeyboard(unsigned char key, int, int) {
    if (key != 27) return;
    BASS_Stop();
    BASS_Free();
    if (windowId != 0) {
        glutDestroyWindow(windowId);
    } else {
        glutLeaveGameMode();
    }
    exit(0);
}
