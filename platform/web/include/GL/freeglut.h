// The browser build's <GL/freeglut.h>. Emscripten's GLUT emulation ships the
// freeglut standard header only; the system uses nothing beyond it, and the
// game-mode calls it declares are answered by platform/web/glut_gaps.js.
#pragma once

#include <GL/freeglut_std.h>
