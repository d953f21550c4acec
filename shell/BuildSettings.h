// The settings that tell the three deliverables apart. The system is compiled
// once; whoever starts the show hands its settings to startUp, which keeps
// them for the display set-up and hands the texture filter down to gfx.
#pragma once

// The defaults are the windowed show's: what tools and tests get when they
// start the show without naming a deliverable.
struct BuildSettings {
    const char *name = "velmora";              // program name, for messages
    bool fullScreen = false;                   // game mode, or a 640 x 480 window
    const char *gameModeString = "640x480:32"; // GLUT game-mode string
    int textureFilter = 0x2601;                // both filters: GL_LINEAR, or GL_NEAREST (0x2600)
};

// The settings the show was started with (startUp sets them).
extern BuildSettings buildSettings;

// A deliverable's settings, defined by its settings file (shell/builds/);
// its main hands them to startUp. Nothing in the system's libraries uses it.
extern const BuildSettings deliverableSettings;
