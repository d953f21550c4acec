// velmora_full16: full screen in a 16-bit colour game mode, nearest filtering.
#include <GL/gl.h>

#include "shell/BuildSettings.h"

const BuildSettings deliverableSettings = {"velmora_full16", true, "640x480:16", GL_NEAREST};
