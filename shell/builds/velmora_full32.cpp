// velmora_full32: full screen in a 32-bit colour game mode, linear filtering.
#include <GL/gl.h>

#include "shell/BuildSettings.h"

const BuildSettings deliverableSettings = {"velmora_full32", true, "640x480:32", GL_LINEAR};
