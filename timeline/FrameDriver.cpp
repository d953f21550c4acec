// The frame driver. The whole show is one table of windows over the byte
// position of the playing music (musicPos, 176400 bytes a second): each frame
// reads the position once and runs, in a fixed order, every scene whose window
// contains it. The scenes read the position again for their own cues.
// Frame-rate independence comes from frameStep, re-measured every tenth frame.
#include "timeline/FrameDriver.h"

#include <GL/freeglut.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/bass.h"
#include "scenes/BlueStarScene.h"
#include "scenes/CowScene.h"
#include "scenes/GreetingsScene.h"
#include "scenes/LittleCowScene.h"
#include "scenes/LogoScene.h"
#include "scenes/StarScene.h"
#include "shell/Helpers.h"
#include "timeline/Show.h"
#include "timeline/TitleSequence.h"

float frameCount = 0;
float frameStep = 0;

namespace {

// The schedule, in bytes of music.
const int32_t kLittleCowEnd = 5243248;
const int32_t kLogoFrom = 18243248;
const int32_t kShowEnd = 20543248;      // end of the logo, star and blue star windows
const int32_t kCowAfter = 5243248;      // the cow scene starts strictly above this
const int32_t kCowEnd = 18243248;
const int32_t kGreetingsFrom = 16043248;
const int32_t kGreetingsEnd = 18243248;
const int32_t kBlueStarFrom = 16743248;
const int32_t kExitAt = 19543248;

template <class Scene>
void run(Scene *scene) {
    scene->update(frameStep, musicPlayer);
    scene->draw();
}

}  // namespace

void clearFrame() {
    glClear(GL_DEPTH_BUFFER_BIT);
    glClear(GL_COLOR_BUFFER_BIT);
}

void onDisplay() {
    if (std::fmod(frameCount, 10.0f) == 0.0f) {
        frameStep = (float)((double)elapsedFrameClock() * 8);
        resetFrameClock();
    }
    const int32_t musicPos = (int32_t)BASS_ChannelGetPosition(musicPlayer.channel);
    clearFrame();

    if (musicPos >= 0 && musicPos < kLittleCowEnd) run(littleCowScene);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    runTitleSequence(musicPos, frameStep);
    if (musicPos >= kLogoFrom && musicPos < kShowEnd) run(logoScene);
    if (musicPos >= 0 && musicPos < kShowEnd) {
        glDisable(GL_LIGHTING);
        glDisable(GL_LIGHT0);
        if (musicPos > kCowAfter && musicPos < kCowEnd) run(cowScene);
        glEnable(GL_FOG);
        run(starScene);
        glDisable(GL_FOG);
    }
    if (musicPos >= kGreetingsFrom && musicPos < kGreetingsEnd) run(greetingsScene);
    if (musicPos >= kBlueStarFrom && musicPos < kShowEnd) run(blueStarScene);

    frameCount += 1.0f;
    glutSwapBuffers();
    if (frameCount == 300.0f) musicPlayer.play();
    if (musicPos >= kExitAt) exit(0);
}
