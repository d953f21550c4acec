// The tool's own tick count for the reader's log time stamps. taa has no use
// for the show's virtual clock and audio stand-in, which the platform's
// GetTickCount would pull in (and with them SDL and the codecs): defining it
// here keeps the tool's start-up to the C++ run-time alone.
#include <time.h>

#include "platform/win32.h"

DWORD GetTickCount() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<DWORD>(static_cast<unsigned long long>(ts.tv_sec) * 1000u +
                              static_cast<unsigned long long>(ts.tv_nsec) / 1000000u);
}
