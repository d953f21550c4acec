// The pieces of a rehearsal that the native program and the web page share:
// one frame of the show replayed in the capture's time without drawing it,
// where each jump key goes, and the overlay's text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rehearse {

// Puts the clock and the music where capture frame `frame` has them (virtual
// time must be on).
void placeFrame(long frame);
// One frame of the show without drawing it: the frame driver's frameStep and
// position, the roster's updates of the scenes that run, and the state their
// draws move (the title sequence's fades, drawn under a zero-size scissor
// box, and the star cloud's stars).
void stepFrame();

// Where a jump key (a GLUT special key: Left, Right, Page Up, Page Down,
// Home) goes from `at`, Shift making Left and Right move by a beat. False
// for any other key, and for Page Down past the last cue.
bool jumpForKey(int glutKey, bool shift, int32_t at, int32_t &target);

// What the overlay says besides the position itself.
struct OverlayState {
    bool playing = false;
    long frame = -1; // the capture frame shown, -1 for a live frame
    double fps = 0;
    float frameStep = 0;
    bool loopStartSet = false, loopEndSet = false;
    int32_t loopStart = 0, loopEnd = 0;
};
// The overlay's lines for music position `pos`.
std::vector<std::string> overlayLines(int32_t pos, const OverlayState &state);

} // namespace rehearse
