// The frame driver. The whole show is one table of windows over the byte
// position of the playing music (musicPos, 176400 bytes a second): the show's
// parts, `schedule::kShowParts` in timeline/Schedule.h. Each frame reads the
// position once and runs every scene that the part of that position names,
// in the roster's order with its GL state around them (timeline/Roster.h).
// The scenes read the position again for their own cues.
// Frame-rate independence comes from frameStep, re-measured every tenth frame.
#include "timeline/FrameDriver.h"

#include <GL/freeglut.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "audio/MusicPlayer.h"
#include "shell/Helpers.h"
#include "timeline/Roster.h"
#include "timeline/Schedule.h"
#include "timeline/Show.h"

float frameCount = 0;
float frameStep = 0;

void clearFrame() {
    glClear(GL_DEPTH_BUFFER_BIT);
    glClear(GL_COLOR_BUFFER_BIT);
}

void onDisplay() {
    if (std::fmod(frameCount, 10.0f) == 0.0f) {
        frameStep = (float)((double)elapsedFrameClock() * 8);
        resetFrameClock();
    }
    const int32_t musicPos = musicPlayer.position();
    clearFrame();
    roster::runFrame(schedule::scenesAt(musicPos), {musicPos, frameStep, musicPlayer});

    frameCount += 1.0f;
    glutSwapBuffers();
    if (frameCount == schedule::kMusicStartFrame) musicPlayer.play();
    if (musicPos >= schedule::kShowEnd) exit(0);
}
