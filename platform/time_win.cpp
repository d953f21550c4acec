// Wall clock on Windows (platform/time.cpp is the POSIX
// one; GetTickCount and GetForegroundWindow are Windows' own here).
//
// Policy: crtClock counts from the process start, as on Linux: the time
// from the process's creation (GetProcessTimes) to the first read of the
// performance counter is added once, during static initialisation, and the
// counter (steady, sub-microsecond) measures from there.
#include <cstdint>

#include "platform/crt.h"
#include "platform/virtual_time.h"
#include "platform/win32.h"

namespace {

double counterSeconds() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / frequency;
}

// The process start on the performance counter's scale.
double processStartSeconds() {
    static double start = [] {
        const double now = counterSeconds();
        FILETIME created, exited, kernel, user, system;
        if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return now;
        GetSystemTimeAsFileTime(&system);
        auto ticks = [](const FILETIME &t) {
            return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
        };
        const uint64_t c = ticks(created), s = ticks(system);
        if (s <= c) return now;
        const double since = static_cast<double>(s - c) * 1e-7; // FILETIME counts 100 ns
        return since < 60.0 ? now - since : now;                // a clock change: ignore it
    }();
    return start;
}

const double startAtLoad = processStartSeconds();

} // namespace

long crtClock() {
    (void)startAtLoad;
    if (platform::virtualTimeEnabled()) return static_cast<long>(platform::virtualTime() * 1000.0);
    return static_cast<long>((counterSeconds() - processStartSeconds()) * 1000.0);
}
