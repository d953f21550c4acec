// The page's rehearsal (?rehearse): velmora-rehearse's controls and exact
// jumps in the browser. The replay of frames, the jump keys and the
// overlay's text are velmora-rehearse's own (tools/velmora-rehearse); what
// differs is the loop around them, which is the browser's.
//
// Policy. Each display callback (requestAnimationFrame, asked for by the
// show's timer) does one thing: carries out a pending jump, draws one live
// frame while playing, or draws nothing while paused, so the canvas keeps the
// frame last drawn. A jump replays in the capture's time as the native
// program does, in one callback: the last two frames are drawn by the frame
// driver, and only the last one reaches the screen, because the browser
// shows the canvas when the callback returns. A key pressed during a replay
// waits for it to end. The overlay is not drawn into the frame: the page
// shows its text (velmoraRehearseOverlay) beside the canvas.
#include "shell/web/rehearse.h"

#include <GL/freeglut.h>
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Options.h"
#include "Replay.h"
#include "ShowState.h"
#include "Timing.h"
#include "audio/MusicPlayer.h"
#include "platform/bass.h"
#include "platform/virtual_time.h"
#include "shell/Shell.h"
#include "timeline/FrameDriver.h"
#include "timeline/Schedule.h"
#include "timeline/Show.h"

using namespace rehearse;

namespace {

// Frames between snapshots, as natively: 5 s of show.
constexpr long kSnapshotEvery = 300;
constexpr int kBackspace = 120; // Emscripten's GLUT gives it as a special key

struct WebRehearsal {
    std::vector<ShowState> snapshots; // before capture frame i x kSnapshotEvery
    bool playing = false;
    bool outputRunning = false;
    int32_t cursor = 0;   // where the controls move from while paused
    long exactFrame = -1; // the capture frame the scenes are exactly at
    bool jumpPending = false;
    int32_t jumpTarget = 0;
    bool resumeAfterJump = false;
    OverlayState overlay; // also the loop's ends
    bool overlayOn = false;
    int32_t shownPos = 0; // the music position of the frame on the canvas
    double showTimeAtResume = 0, wallAtResume = 0;
    double fpsSince = 0;
    long fpsFrames = 0;
    double lastJumpMs = 0;
    std::string text;
};

WebRehearsal W;

double wallSeconds() { return emscripten_get_now() / 1000.0; }

void stopOutput() {
    if (W.outputRunning) BASS_Stop();
    W.outputRunning = false;
}

void startOutputIfDue() {
    if (W.outputRunning || !W.playing || frameCount < schedule::kMusicStartFrame) return;
    if (musicPlayer.kind == MusicPlayer::kStream) BASS_StreamPlay(musicPlayer.channel, 0, 4);
    BASS_Start();
    W.outputRunning = true;
}

// Brings the show to capture frame `target` and draws it, from the exact
// frame shown when the jump goes forward from it, else from the latest
// snapshot before the target; takes the snapshots it passes that are missing.
void replayTo(long target) {
    const double began = wallSeconds();
    const size_t snapshot =
        std::min(W.snapshots.size() - 1, static_cast<size_t>(std::max(0L, target - 1) / kSnapshotEvery));
    long k;
    if (W.exactFrame >= 0 && W.exactFrame < target &&
        W.exactFrame + 1 >= static_cast<long>(snapshot) * kSnapshotEvery) {
        k = W.exactFrame + 1;
    } else {
        W.snapshots[snapshot].restore();
        k = static_cast<long>(snapshot) * kSnapshotEvery;
    }
    auto takeSnapshot = [](long frame) {
        if (frame % kSnapshotEvery == 0 && static_cast<size_t>(frame / kSnapshotEvery) == W.snapshots.size())
            W.snapshots.emplace_back().take();
    };
    for (; k < target - 1; ++k) {
        takeSnapshot(k);
        placeFrame(k);
        stepFrame();
    }
    for (; k <= target; ++k) {
        takeSnapshot(k);
        placeFrame(k);
        onDisplay();
    }
    W.exactFrame = target;
    W.overlay.frame = target;
    W.shownPos = framePosition(target);
    W.lastJumpMs = (wallSeconds() - began) * 1000;
}

void resume() {
    W.playing = true;
    W.showTimeAtResume = platform::virtualTime();
    W.wallAtResume = wallSeconds();
    W.fpsSince = W.wallAtResume;
    W.fpsFrames = 0;
    startOutputIfDue();
}

void pause() {
    const int32_t heard = musicPlayer.position();
    const bool wasRunning = W.outputRunning;
    stopOutput();
    if (wasRunning && heard >= 0) platform::setChannelPosition(musicPlayer.channel, static_cast<DWORD>(heard));
    W.playing = false;
    W.cursor = W.shownPos;
}

void requestJump(int32_t target) {
    W.resumeAfterJump = W.jumpPending ? W.resumeAfterJump : W.playing;
    W.jumpPending = true;
    W.jumpTarget = std::clamp(target, 0, lastPosition());
    W.playing = false;
}

void jump() {
    W.jumpPending = false;
    stopOutput();
    W.cursor = W.jumpTarget;
    replayTo(frameAt(W.jumpTarget));
    if (W.resumeAfterJump) resume();
}

int32_t here() {
    if (W.jumpPending) return W.jumpTarget;
    if (!W.playing) return W.cursor;
    return W.shownPos;
}

void liveFrame() {
    const double now = wallSeconds();
    platform::placeVirtualTime(W.showTimeAtResume + (now - W.wallAtResume));
    W.exactFrame = -1;
    W.overlay.frame = -1;
    const int32_t pos = musicPlayer.position();
    if (pos >= schedule::kShowEnd) {
        // The show's end: the rehearsal holds its last frame (the frame
        // driver would end the program with the next one).
        stopOutput();
        W.playing = false;
        W.cursor = W.shownPos;
        return;
    }
    onDisplay();
    W.shownPos = pos;
    startOutputIfDue();
    ++W.fpsFrames;
    if (now - W.fpsSince >= 0.5) {
        W.overlay.fps = W.fpsFrames / (now - W.fpsSince);
        W.fpsSince = now;
        W.fpsFrames = 0;
    }
    const OverlayState &o = W.overlay;
    if (o.loopStartSet && o.loopEndSet && o.loopStart < o.loopEnd && W.shownPos >= o.loopEnd)
        requestJump(o.loopStart);
}

void onRehearsalDisplay() {
    if (W.jumpPending) jump();
    else if (W.playing) liveFrame();
}

void onRehearsalKey(unsigned char key, int x, int y) {
    switch (key) {
        case 27: onKeyboard(key, x, y); break; // the show's Escape: ends at once
        case ' ':
            if (W.jumpPending) W.resumeAfterJump = !W.resumeAfterJump;
            else if (W.playing) pause();
            else resume();
            break;
        case '[':
            W.overlay.loopStart = here();
            W.overlay.loopStartSet = true;
            break;
        case ']':
            W.overlay.loopEnd = here();
            W.overlay.loopEndSet = true;
            break;
        case 'o':
        case 'O': W.overlayOn = !W.overlayOn; break;
        default: break;
    }
}

void onRehearsalSpecialKey(int key, int, int) {
    if (key == kBackspace) {
        W.overlay.loopStartSet = W.overlay.loopEndSet = false;
        return;
    }
    const bool shift = (glutGetModifiers() & GLUT_ACTIVE_SHIFT) != 0;
    int32_t target = 0;
    if (jumpForKey(key, shift, here(), target)) requestJump(target);
}

} // namespace

bool startRehearsal(int argc, char **argv, const BuildSettings &settings, char *program) {
    Options opt;
    std::string error;
    if (!parseOptions(argc, argv, opt, error)) {
        std::fprintf(stderr, "velmora: ?rehearse: %s\n", error.c_str());
        return false;
    }
    char *showArgv[] = {program, nullptr};
    startUp(1, showArgv, settings);
    platform::enableVirtualTime();
    glutDisplayFunc(onRehearsalDisplay);
    glutKeyboardFunc(onRehearsalKey);
    glutSpecialFunc(onRehearsalSpecialKey);
    W.snapshots.emplace_back().take();
    W.overlayOn = opt.overlay;
    if (opt.loop) {
        W.overlay.loopStart = opt.loopStart;
        W.overlay.loopEnd = opt.loopEnd;
        W.overlay.loopStartSet = W.overlay.loopEndSet = true;
    }
    W.playing = !opt.paused;
    requestJump(opt.atGiven ? opt.at : opt.loop ? opt.loopStart : 0);
    return true;
}

// The overlay's text for the page, one line each, or "" while it is off.
extern "C" EMSCRIPTEN_KEEPALIVE const char *velmoraRehearseOverlay() {
    W.text.clear();
    if (!W.overlayOn) return W.text.c_str();
    W.overlay.playing = W.playing;
    W.overlay.frameStep = frameStep;
    for (const std::string &line : overlayLines(W.shownPos, W.overlay))
        W.text += line + "\n";
    return W.text.c_str();
}

// The last jump's time in milliseconds (the page's tests report it).
extern "C" EMSCRIPTEN_KEEPALIVE double velmoraRehearseJumpMs() { return W.lastJumpMs; }
