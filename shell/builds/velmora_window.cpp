// velmora_window: a 640 x 480 window, linear texture filtering.
#include <GL/gl.h>

#include "shell/BuildSettings.h"

const BuildSettings deliverableSettings = {"velmora_window", false, "640x480:32", GL_LINEAR};
