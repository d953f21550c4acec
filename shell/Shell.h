// The program's entry sequence and its GLUT callbacks (the display callback
// is the frame driver's, timeline/FrameDriver.h).
#pragma once

#include "shell/BuildSettings.h"

// Start-up, everything before the main loop: tables, GLUT and the display,
// GL state, callbacks, audio, pictures and scenes, fog. Prints the console
// lines of start-up. `settings` are the deliverable's (the windowed show's by
// default): startUp keeps them in buildSettings and hands the texture filter
// to gfx before the first picture is uploaded. The show's main() is startUp,
// glutMainLoop, tearDown.
void startUp(int argc, char **argv, const BuildSettings &settings = BuildSettings());
// Destroys the scenes and picture arrays (only if the main loop returns).
void tearDown();

void onReshape(int width, int height);
void onTimer(int value);
void onKeyboard(unsigned char key, int x, int y);

// GLUT window id in the windowed build (or the full-screen window that stands
// in for game mode); 0 in game mode.
extern int windowId;
