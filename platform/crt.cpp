// The 15-bit generator: a linear congruential generator with the classic
// multiplier 214013 and increment 2531011, returning bits 16 to 30 of the state.
#include "platform/crt.h"

#include <cstdint>

namespace {
uint32_t randState = 1;
}

int crtRand() {
    randState = randState * 214013u + 2531011u;
    return static_cast<int>((randState >> 16) & 0x7FFF);
}

void crtSrand(unsigned seed) { randState = seed; }

unsigned crtRandState() { return randState; }
