// The frame driver. The whole show is one table of windows over the byte
// position of the playing music (musicPos, 176400 bytes a second): the show's
// parts, `schedule::kShowParts` in timeline/Schedule.h. Each frame reads the
// position once and runs, in a fixed order, every scene that the part of that
// position names. The scenes read the position again for their own cues.
// Frame-rate independence comes from frameStep, re-measured every tenth frame.
#include "timeline/FrameDriver.h"

#include <GL/freeglut.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "audio/MusicPlayer.h"
#include "scenes/BlueStarScene.h"
#include "scenes/CowScene.h"
#include "scenes/GreetingsScene.h"
#include "scenes/LittleCowScene.h"
#include "scenes/LogoScene.h"
#include "scenes/StarScene.h"
#include "shell/Helpers.h"
#include "timeline/Show.h"
#include "timeline/Schedule.h"
#include "timeline/TitleSequence.h"

float frameCount = 0;
float frameStep = 0;

namespace {

using namespace schedule;

template <class Scene>
void run(Scene *scene) {
    scene->update(frameStep, musicPlayer);
    scene->draw();
}

} // namespace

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
    const SceneSet scenes = scenesAt(musicPos);
    clearFrame();

    if (scenes & kLittleCow) run(littleCowScene);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    if (scenes & kTitle) runTitleSequence(musicPos, frameStep);
    if (scenes & kLogo) run(logoScene);
    if (scenes & kStars) {
        glDisable(GL_LIGHTING);
        glDisable(GL_LIGHT0);
        if (scenes & kCow) run(cowScene);
        glEnable(GL_FOG);
        run(starScene);
        glDisable(GL_FOG);
    }
    if (scenes & kGreetings) run(greetingsScene);
    if (scenes & kBlueStars) run(blueStarScene);

    frameCount += 1.0f;
    glutSwapBuffers();
    if (frameCount == kMusicStartFrame) musicPlayer.play();
    if (musicPos >= kShowEnd) exit(0);
}
