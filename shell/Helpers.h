// Shared helpers of the show: the frame clock, random numbers, a 3-D distance
// and fixed-point sine and cosine tables by whole degree.
//
// The clock and the random numbers come from platform/crt.h (crtClock: wall
// milliseconds since process start; crtRand: 15-bit values), so they follow
// virtual time and crtSrand like everything else. Single thread only.
#pragma once

#include <cstdint>

// sin and cos of i degrees (i = 0 .. 359) x 32768, truncated toward zero; the
// degree is taken as 0.0174532925 rad. Filled by buildTrigTables at start-up.
extern int32_t sinTable[360];
extern int32_t cosTable[360];

// Frame clock reading (tenths of a second) at the last resetFrameClock; 0
// until the first reset.
extern float frameClockRef;

// Fills sinTable and cosTable. Idempotent.
void buildTrigTables();

// crtRand() / 32768: 0 .. 32767/32768, never 1.
float randomUnit();
// (crtRand() / 32768 - 0.5) x 2: -1 .. 1 - 2/32768, never 1.
float randomSigned();

// Euclidean distance of (x1, y1, z1) and (x2, y2, z2), in double precision.
float distance3(float x1, float y1, float z1, float x2, float y2, float z2);

// frameClockRef = the frame clock now (milliseconds since process start x
// 10 x 0.001, i.e. tenths of a second), as a 32-bit float.
void resetFrameClock();
// Tenths of a second since the last resetFrameClock (since process start
// before the first).
float elapsedFrameClock();
