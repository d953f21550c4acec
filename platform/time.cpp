// Wall clock and tick count; in virtual time they read the virtual clock.
//
// Policy: every clock the system reads comes through here. The wall clock is
// CLOCK_MONOTONIC measured from the process start (read from the kernel's
// record of when the process began, so that time spent before static
// initialisation counts too). In virtual time both clocks read the time the
// caller set, and the listener (the audio stand-in's virtual device) is told
// to consume the elapsed audio.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/crt.h"
#include "platform/virtual_time.h"
#include "platform/win32.h"

namespace {

double monotonicSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// The process start on the monotonic clock. The kernel gives the start time
// in clock ticks since boot (field 22 of /proc/self/stat, on CLOCK_BOOTTIME);
// the gap between the boot-time and monotonic clocks (suspended time) is
// subtracted. Falls back to the first call of this function.
double processStartSeconds() {
    static double start = [] {
        double now = monotonicSeconds();
        FILE *f = std::fopen("/proc/self/stat", "r");
        if (!f) return now;
        char buf[1024];
        size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = 0;
        const char *p = std::strrchr(buf, ')'); // the command name may hold blanks
        if (!p) return now;
        unsigned long long startTicks = 0;
        int field = 2;
        for (const char *q = p + 1; *q && field < 22; ++q)
            if (*q == ' ') {
                ++field;
                if (field == 22) std::sscanf(q + 1, "%llu", &startTicks);
            }
        long hz = sysconf(_SC_CLK_TCK);
        if (startTicks == 0 || hz <= 0) return now;
        timespec boot;
        clock_gettime(CLOCK_BOOTTIME, &boot);
        double bootNow = static_cast<double>(boot.tv_sec) + boot.tv_nsec * 1e-9;
        double sinceStart = bootNow - static_cast<double>(startTicks) / hz;
        if (sinceStart < 0) sinceStart = 0;
        return now - sinceStart;
    }();
    return start;
}

// Taken during static initialisation so the start is fixed early.
const double startAtLoad = processStartSeconds();

} // namespace

long crtClock() {
    (void)startAtLoad;
    if (platform::virtualTimeEnabled()) return static_cast<long>(platform::virtualTime() * 1000.0);
    return static_cast<long>((monotonicSeconds() - processStartSeconds()) * 1000.0);
}

DWORD GetTickCount() {
    if (platform::virtualTimeEnabled())
        return static_cast<DWORD>(static_cast<unsigned long long>(platform::virtualTime() * 1000.0));
    return static_cast<DWORD>(static_cast<unsigned long long>(monotonicSeconds() * 1000.0));
}

HWND GetForegroundWindow() { return nullptr; }
