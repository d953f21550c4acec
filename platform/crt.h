// C run-time pieces whose behaviour differs between platforms, with the
// behaviour the system relies on. Own names, so they never clash with libc.
#pragma once

// The largest value crtRand returns.
constexpr int kCrtRandMax = 32767;

// Wall-clock milliseconds since the process started (never processor time):
// keeps advancing while the process waits. Follows the virtual clock when
// virtual time is on (platform/virtual_time.h).
long crtClock();

// Pseudo-random 15-bit values, 0 .. 32767, one sequence per process, re-seeded
// by crtSrand (the sequence after crtSrand(s) is always the same for the same s;
// the process starts as if seeded with 1).
int crtRand();
void crtSrand(unsigned seed);
// The generator's whole state: crtSrand(crtRandState()) later goes on with
// the same sequence. For tools that replay the system from a saved moment.
unsigned crtRandState();
