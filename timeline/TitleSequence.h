// The title sequence: the group's name spelled out letter by letter, the word
// below it, a fade-out, then three pairs of dots and the word presents.
//
// Eleven windows over the music position, each drawing a fixed list of flat
// quads in normalised device coordinates. Fade levels are carried from
// window to window: only the fade-in of the lower word resets anything (the
// four letter levels to 1), so a window that was cut short leaves a partial
// level that the next one continues from.
#pragma once

#include <cstdint>

// Fade levels 0..4 (0 at start; kept in 0..1 by every window that moves them).
extern float titleAlpha[5];
// Lower-left base of the sequence in normalised device coordinates.
extern float titleBaseX; // 0.2
extern float titleBaseY; // -0.2

// Runs every window that contains musicPos (bytes), in table order: blend
// mode 10, the window's quads with their fade levels, its fade step by
// frameStep, then blend mode 0. Needs texturing on and the pictures loaded
// (letterImages, presentsImages). Nothing happens outside kTitleFrom..kTitleEnd
// (timeline/Schedule.h).
void runTitleSequence(int32_t musicPos, float frameStep);
