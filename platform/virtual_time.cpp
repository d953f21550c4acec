// The virtual clock: one state for every build, read by the platform's
// clocks (time.cpp, time_win.cpp) through virtualTimeEnabled() and
// virtualTime(), moved by the capture and the tests.
#include "platform/audio_internal.h"
#include "platform/virtual_time.h"

namespace platform {
namespace {

bool virtualOn = false;
double virtualSeconds = 0.0;
void (*virtualListener)(double) = nullptr;

} // namespace

void enableVirtualTime() { virtualOn = true; }

bool virtualTimeEnabled() { return virtualOn; }

void setVirtualTime(double seconds) {
    if (!virtualOn || seconds <= virtualSeconds) return;
    virtualSeconds = seconds;
    if (virtualListener) virtualListener(seconds);
}

double virtualTime() { return virtualSeconds; }

void placeVirtualTime(double seconds) {
    if (virtualOn) virtualSeconds = seconds;
}

void detail::setVirtualTimeListener(void (*listener)(double)) { virtualListener = listener; }

} // namespace platform
