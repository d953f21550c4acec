/*
 * Opens the GLUT window or game mode, prints the renderer's limits, and sets the OpenGL defaults
 * the scenes start from. On X it also chooses the display that glutInit will open and connects to
 * it first, so start-up can say why a display is missing instead of GLUT ending the process.
 * closeDisplayProbe releases that connection.
 */
#include "shell/Display.h"

#include <GL/freeglut.h>
#ifndef _WIN32
#include <X11/Xlib.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/BuildSettings.h"
#include "shell/Shell.h"

// Stays 0 when game mode is entered; otherwise it holds the id of the window created in its place.
int windowId = 0;

int initGraphics(unsigned displayMode, int width, int height, int x, int y, const char *title, bool fullScreen) {
    glutInitDisplayMode(displayMode);
    glutInitWindowSize(width, height);
    glutInitWindowPosition(x, y);
    if (fullScreen) {
        // The game-mode string has to be set before glutEnterGameMode reads it.
        glutGameModeString(buildSettings.gameModeString);
        if (glutEnterGameMode() == 0) {
            // No mode switching on this server: a full-screen window stands in,
            // and its id tells Escape to close it rather than leave game mode.
            fprintf(stderr, "%s: the screen mode %s is not available here: playing in a full-screen window instead.\n",
                    buildSettings.name, buildSettings.gameModeString);
            windowId = glutCreateWindow(title);
            glutFullScreen();
        }
    } else {
        windowId = glutCreateWindow(title);
    }

    // These are queried only after a window or game mode exists, because GL queries need a current
    // context.
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    const GLubyte *vendor = glGetString(GL_VENDOR);
    const GLubyte *renderer = glGetString(GL_RENDERER);
    const GLubyte *version = glGetString(GL_VERSION);
    printf("--GFX Init--\n");
    printf("Vendor    - %s\n", vendor ? (const char *)vendor : "(none)");
    printf("Renderer  - %s ver%s\n", renderer ? (const char *)renderer : "(none)",
           version ? (const char *)version : "(none)");
    printf("Texture   - ");
    printf("%ix%i\n", maxTexture, maxTexture);
    printf("Buffer    - %ibpp\n", glutGet(GLUT_WINDOW_BUFFER_SIZE));
    printf("Z-Buffer  - %ibpp\n", glutGet(GLUT_WINDOW_DEPTH_SIZE));
    return 1;
}

void initGLState() {
    glShadeModel(GL_SMOOTH);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // The blend factors are set here, but blending stays off until a scene enables it.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    // Two rounds of clear and swap blank both the front and back colour buffers, so no stale image
    // appears before the first frame.
    for (int i = 0; i < 2; ++i) {
        glClear(GL_COLOR_BUFFER_BIT);
        glClear(GL_DEPTH_BUFFER_BIT);
        glutSwapBuffers();
    }
    glClear(GL_COLOR_BUFFER_BIT);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_DITHER);
}

DisplayChoice chooseDisplay(int argc, char *const *argv) {
    DisplayChoice choice{nullptr, false};
    // Each -display replaces the earlier name, so the last one wins. The ++i below skips the name,
    // so it is never read as an option.
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-display") != 0) continue;
        if (i + 1 >= argc) {
            choice.missingName = true;
            break;
        }
        choice.name = argv[++i];
    }
    // An empty name given on the command line also falls back to DISPLAY.
    if (!choice.name || !*choice.name) choice.name = getenv("DISPLAY");
    return choice;
}

#ifdef _WIN32
// Windows: the desktop of the process's session is the display; a process
// without one (a service) cannot show a window.
void *probeDisplay(const char *who, int, char *const *) {
    HWND desktop = GetDesktopWindow();
    if (!desktop) fprintf(stderr, "%s: no display: this session has no desktop to open a window on.\n", who);
    return desktop;
}

void closeDisplayProbe(void *) {}
#else
void *probeDisplay(const char *who, int argc, char *const *argv) {
    const DisplayChoice choice = chooseDisplay(argc, argv);
    if (choice.missingName) {
        fprintf(stderr, "%s: -display needs a display name after it (for example -display :0).\n", who);
        return nullptr;
    }
    if (!choice.name || !*choice.name) {
        fprintf(stderr,
                "%s: no display: DISPLAY is not set. The show needs an X display "
                "(for example: xvfb-run -a %s).\n",
                who, who);
        return nullptr;
    }
    // The caller keeps this connection open until GLUT has its own, then passes it to
    // closeDisplayProbe.
    Display *display = XOpenDisplay(choice.name);
    if (!display) fprintf(stderr, "%s: no display: cannot open the display \"%s\".\n", who, choice.name);
    return display;
}

void closeDisplayProbe(void *probe) {
    if (probe) XCloseDisplay(static_cast<Display *>(probe));
}
#endif
