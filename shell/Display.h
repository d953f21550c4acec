// Opening the display and the OpenGL default state.
#pragma once

// Opens the display: a width x height window titled `title` at (x, y), or,
// when `fullScreen`, GLUT game mode with the build's game-mode string. Where
// game mode cannot be entered (an X server without mode switching, such as
// Xvfb) it opens a full-screen window instead and keeps its id in windowId,
// so Escape closes that window. Prints the "--GFX Init--" diagnostics.
// Needs glutInit first. Returns 1.
int initGraphics(unsigned displayMode, int width, int height, int x, int y, const char *title, bool fullScreen);

// Shading, clear colour and depth, depth test (LEQUAL), perspective hint,
// blend factors (SRC_ALPHA, ONE; blending stays off), dithering; both colour
// buffers are blanked to black (two swaps) and the back buffer cleared again.
void initGLState();

// The X display that glutInit will open: the name after the last "-display"
// of the command line, else (no such option, or an empty name) the DISPLAY
// environment variable. `name` is null or empty when neither gives one;
// `missingName` is set when the command line ends with "-display" itself.
struct DisplayChoice {
    const char *name;
    bool missingName;
};
DisplayChoice chooseDisplay(int argc, char *const *argv);

// Opens a connection to the display that glutInit will open (chooseDisplay)
// and returns it (an opaque Xlib Display), or null after printing why on
// stderr, naming the program `who`. GLUT itself ends the process on a failed
// open, so start-up asks first, and keeps this connection until GLUT has its
// own: a server whose last client leaves resets and refuses connections for a
// moment.
void *probeDisplay(const char *who, int argc, char *const *argv);
void closeDisplayProbe(void *probe);
