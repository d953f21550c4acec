// The settings that tell the three deliverables apart. The system is compiled
// once; each deliverable links one small file (shell/builds/) that defines
// `buildSettings`.
#pragma once

struct BuildSettings {
    const char *name;            // deliverable name, for messages
    bool fullScreen;             // game mode (true) or a 640 x 480 window
    const char *gameModeString;  // GLUT game-mode string, e.g. "640x480:32"
    int textureFilter;           // GL_LINEAR or GL_NEAREST, both filters
};

// Defined by the deliverable's settings file. Not const: tests switch it.
extern BuildSettings buildSettings;
