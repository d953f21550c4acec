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
#include <GL/freeglut.h>
#include <emscripten.h>

#include <cstdio>
#include <cstring>

#include "platform/bass.h"
#include "shell/BuildSettings.h"
#include "shell/Shell.h"
#include "shell/Show.h"

extern BuildSettings velmoraWindowSettings;
extern BuildSettings velmoraFull32Settings;
extern BuildSettings velmoraFull16Settings;

BuildSettings buildSettings = velmoraWindowSettings;

int main(int argc, char **argv) {
    if (argc > 1) {
        const BuildSettings *all[] = {&velmoraWindowSettings, &velmoraFull32Settings,
                                      &velmoraFull16Settings};
        const BuildSettings *chosen = nullptr;
        for (const BuildSettings *s : all)
            if (std::strcmp(argv[1], s->name) == 0) chosen = s;
        if (!chosen) {
            std::fprintf(stderr, "velmora: no deliverable \"%s\" (velmora_window, velmora_full32, velmora_full16)\n",
                         argv[1]);
            return 2;
        }
        buildSettings = *chosen;
    }
    startUp(argc, argv);
    glutMainLoop();
    return 0;
}

// The music position as the show reads it, for the page (its status and its
// tests): BASS_ChannelGetPosition of the music player's channel.
extern "C" EMSCRIPTEN_KEEPALIVE int velmoraMusicPosition() {
    return static_cast<int>(BASS_ChannelGetPosition(musicPlayer.channel));
}
