// The frame driver: one call of onDisplay draws one frame of the show.
#pragma once

// GLUT display callback: frameStep, musicPos, the schedule, swap, music start
// after the 300th frame, exit(0) at the end of the show.
void onDisplay();

// Clears depth, then colour.
void clearFrame();

extern float frameCount; // frames presented so far
extern float frameStep;  // 800 x mean frame duration (s) of the last ten frames
