// The show in a web page: one program for the three deliverables, whose
// settings (shell/builds/) are all linked in under their own names; the page
// names the one to run as the first argument ("velmora_window" when none).
//
// The main loop is the browser's: Emscripten's GLUT emulation runs the
// display callback from requestAnimationFrame whenever the timer callback
// asks for a redisplay, and glutMainLoop hands control back to the page at
// once (it never returns here). The show ends the way it does natively,
// through exit() on Escape or at the end of the music; the page hears of it
// through Module.onExit.
//
// "--virtual-fps N" after the deliverable runs the show in virtual time, as
// velmora-capture does: the clocks read 0 through start-up, frame n is drawn
// at n / N seconds, and the music is consumed by the virtual device, so a
// page's frames can be compared with the capture's.
//
// "--rehearse [OPTIONS]" after the deliverable runs velmora-rehearse's
// rehearsal (shell/web/rehearse.cpp) with its options (--at, --paused,
// --loop, --overlay).
#include <GL/freeglut.h>
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/bass.h"
#include "platform/virtual_time.h"
#include "shell/BuildSettings.h"
#include "shell/Shell.h"
#include "shell/web/rehearse.h"
#include "timeline/Show.h"

extern const BuildSettings velmoraWindowSettings;
extern const BuildSettings velmoraFull32Settings;
extern const BuildSettings velmoraFull16Settings;

namespace {
double virtualFps = 0; // 0: real time
long virtualFrame = 0;
} // namespace

int main(int argc, char **argv) {
    if (argc > 3 && std::strcmp(argv[2], "--virtual-fps") == 0) {
        // The capture tool's range: a rate the frame count and the clocks can follow.
        char *end = nullptr;
        virtualFps = std::strtod(argv[3], &end);
        if (*end || !(virtualFps >= 1 && virtualFps <= 1000)) {
            std::fprintf(stderr, "velmora: --virtual-fps wants frames a second from 1 to 1000, not \"%s\"\n", argv[3]);
            return 2;
        }
        platform::enableVirtualTime();
    }
    const BuildSettings *chosen = &velmoraWindowSettings;
    if (argc > 1) {
        const BuildSettings *all[] = {&velmoraWindowSettings, &velmoraFull32Settings, &velmoraFull16Settings};
        chosen = nullptr;
        for (const BuildSettings *s : all)
            if (std::strcmp(argv[1], s->name) == 0) chosen = s;
        if (!chosen) {
            std::fprintf(stderr, "velmora: no deliverable \"%s\" (velmora_window, velmora_full32, velmora_full16)\n",
                         argv[1]);
            return 2;
        }
    }
    if (argc > 2 && std::strcmp(argv[2], "--rehearse") == 0) {
        if (!startRehearsal(argc - 2, argv + 2, *chosen, argv[0])) return 2;
        glutMainLoop();
        return 0;
    }
    startUp(argc, argv, *chosen);
    glutMainLoop();
    return 0;
}

// The music position as the show reads it, for the page (its status and its
// tests): BASS_ChannelGetPosition of the music player's channel.
extern "C" EMSCRIPTEN_KEEPALIVE int velmoraMusicPosition() {
    return static_cast<int>(BASS_ChannelGetPosition(musicPlayer.channel));
}

// Called by the page before each display callback: in virtual time, moves the
// clocks to this frame's time.
extern "C" EMSCRIPTEN_KEEPALIVE void velmoraBeforeFrame() {
    if (virtualFps > 0) platform::setVirtualTime(static_cast<double>(virtualFrame++) / virtualFps);
}
