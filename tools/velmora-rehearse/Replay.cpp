/*
 * Advances the show by one frame of capture time without drawing anything, and answers two
 * questions for the controls: where a jump key lands and what the overlay says. placeFrame sets
 * the virtual clock and the music channel for a capture frame. stepFrame then moves the frame
 * driver's frameStep and frameCount, runs the roster's updates for the scenes active at the
 * player's position, and moves the state that those scenes' draws would have moved. jumpForKey and
 * overlayLines only read the Timing.h tables and the schedule.
 */
#include "Replay.h"

#include <GL/freeglut.h>

#include <cmath>
#include <cstdio>

#include "Timing.h"
#include "audio/MusicPlayer.h"
#include "platform/bass.h"
#include "platform/virtual_time.h"
#include "scenes/BlueStarScene.h"
#include "shell/Helpers.h"
#include "timeline/FrameDriver.h"
#include "timeline/Roster.h"
#include "timeline/Schedule.h"
#include "timeline/Show.h"
#include "timeline/TitleSequence.h"

namespace rehearse {

namespace {

constexpr int kWidth = 640, kHeight = 480;

// The two kinds of state that move in a draw: the title sequence's fades (it
// updates and draws in one call) and the star cloud's stars, which its draw
// moves by their velocities before drawing them (the first star stays at the
// origin).
void stepDrawnState(schedule::SceneSet scenes, int32_t musicPos) {
    // The title sequence updates its fades inside its draw call, so it runs under a zero-size
    // scissor box: its state moves but no pixel is written. The box is then reset to the full
    // window.
    if (scenes & schedule::kTitle) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 0, 0);
        runTitleSequence(musicPos, frameStep);
        glDisable(GL_SCISSOR_TEST);
        glScissor(0, 0, kWidth, kHeight);
    }
    if (scenes & schedule::kBlueStars) {
        StarField &field = blueStarScene->starField;
        // The loop starts at 1 because the first star stays at the origin.
        for (int32_t i = 1; i < field.count; ++i) {
            Star &star = field.stars[i];
            star.position.x += star.velocity.x;
            star.position.y += star.velocity.y;
            star.position.z += star.velocity.z;
        }
    }
}

std::string sceneList(schedule::SceneSet scenes) {
    std::string list;
    // Bit i of the set is scene i, in the order of schedule::kSceneNames.
    for (size_t i = 0; i < static_cast<size_t>(schedule::Scene::Count); ++i)
        if (scenes & (1u << i)) list += (list.empty() ? "" : ", ") + std::string(schedule::kSceneNames[i]);
    // Returns "none" rather than an empty string, so the overlay's part line never ends in a bare
    // colon.
    return list.empty() ? "none" : list;
}

} // namespace

void placeFrame(long frame) {
    // Moves both clocks together: show time to frame / kFps, and the channel to the byte position
    // the capture had at that frame, which is 0 before the music starts.
    platform::placeVirtualTime(static_cast<double>(frame) / kFps);
    platform::setChannelPosition(musicPlayer.channel, static_cast<DWORD>(framePosition(frame)));
}

void stepFrame() {
    // frameStep is recomputed from the frame clock only when frameCount is a multiple of 10 (0,
    // 10, 20 and so on), and the clock is then restarted. The frames in between keep the same
    // step.
    if (std::fmod(frameCount, 10.0f) == 0.0f) {
        frameStep = static_cast<float>(static_cast<double>(elapsedFrameClock()) * 8);
        resetFrameClock();
    }
    // The position is read back from the player after placeFrame set it, so the scenes see the
    // position of the capture's frame.
    const int32_t pos = musicPlayer.position();
    const schedule::SceneSet scenes = schedule::scenesAt(pos);
    roster::updateFrame(scenes, {pos, frameStep, musicPlayer});
    stepDrawnState(scenes, pos);
    // frameCount is incremented after the updates, so the next call's multiple-of-10 test sees the
    // new count.
    frameCount += 1.0f;
}

bool jumpForKey(int glutKey, bool shift, int32_t at, int32_t &target) {
    switch (glutKey) {
        case GLUT_KEY_LEFT: target = shift ? previousBeat(at) : previousBar(at); return true;
        case GLUT_KEY_RIGHT: target = shift ? nextBeat(at) : nextBar(at); return true;
        case GLUT_KEY_PAGE_UP: {
            // The cue before the one the position is at (or just past).
            const Cue *cue = cueAtOrBefore(at);
            // Exactly at a cue, Page Up goes to the cue before it rather than the same one. At the
            // first cue, or before any cue, it goes to position 0.
            if (cue && cue->pos == at) cue = cue == &cues().front() ? nullptr : cue - 1;
            target = cue ? cue->pos : 0;
            return true;
        }
        case GLUT_KEY_PAGE_DOWN: {
            const Cue *cue = cueAfter(at);
            // Page Down does nothing past the last cue the rehearsal can reach.
            if (!cue || cue->pos > lastPosition()) return false;
            target = cue->pos;
            return true;
        }
        case GLUT_KEY_HOME: target = 0; return true;
        default: return false;
    }
}

std::vector<std::string> overlayLines(int32_t pos, const OverlayState &state) {
    std::vector<std::string> lines;
    char line[256];
    // `frame` is -1 for a live frame, so a frame number appears only for a replayed frame.
    std::snprintf(line, sizeof line, "%s  music %.3f s  %ld bytes  %s", state.playing ? "PLAYING" : "PAUSED",
                  static_cast<double>(pos) / schedule::kBytesPerSecond, static_cast<long>(pos),
                  state.frame >= 0 ? ("frame " + std::to_string(state.frame)).c_str() : "");
    lines.push_back(line);
    const BarBeat bb = barAt(pos);
    // Bar 0 is the pickup before beat 0, so the line shows only the raw negative beat instead of a
    // beat within a bar.
    if (bb.bar == 0) std::snprintf(line, sizeof line, "before the first beat (beat %.2f)", beatAt(pos));
    else
        std::snprintf(line, sizeof line, "bar %d  beat %.2f of %d  (beat %.2f)", bb.bar, bb.beatInBar, bb.beatsInBar,
                      beatAt(pos));
    lines.push_back(line);
    const size_t part = schedule::partAt(pos);
    std::snprintf(line, sizeof line, "part %s: %s", schedule::kShowParts[part].name,
                  sceneList(schedule::kShowParts[part].scenes).c_str());
    lines.push_back(line);
    const Cue *last = cueAtOrBefore(pos), *next = cueAfter(pos);
    if (last) {
        std::snprintf(line, sizeof line, "last cue %s (beat %.1f), %.2f beats ago", last->name, beatAt(last->pos),
                      beatAt(pos) - beatAt(last->pos));
        lines.push_back(line);
    }
    if (next) {
        std::snprintf(line, sizeof line, "next cue %s (beat %.1f), in %.2f beats", next->name, beatAt(next->pos),
                      beatAt(next->pos) - beatAt(pos));
        lines.push_back(line);
    }
    std::snprintf(line, sizeof line, "%.1f frames/s  frameStep %.3f", state.fps, static_cast<double>(state.frameStep));
    lines.push_back(line);
    if (state.loopStartSet || state.loopEndSet) {
        auto end = [](bool set, int32_t at) {
            char text[32];
            if (set) std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(at) / schedule::kBytesPerSecond);
            else std::snprintf(text, sizeof text, "?");
            return std::string(text);
        };
        // A loop is active only when both ends are set and the start comes before the end, the
        // same test liveFrame applies before looping. An unset end shows "?".
        lines.push_back("loop " + end(state.loopStartSet, state.loopStart) + " to " + end(state.loopEndSet, state.loopEnd) +
                        (state.loopStartSet && state.loopEndSet && state.loopStart < state.loopEnd ? "" : " (not active)"));
    }
    return lines;
}

} // namespace rehearse
