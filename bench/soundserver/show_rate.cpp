// show_rate [SECONDS]: frames a second of the real show in real time, with
// whatever output the music player finds (a sound server's sink, or the
// silent device when there is none): start-up as the show does it, the 300
// frames before the music, then every frame for SECONDS (default 20) from
// where VELMORA_START_AT puts the music. Frames are drawn back to back (no
// 5 ms timer), so the figure is what the renderer and the audio leave.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/bass.h"
#include "shell/Shell.h"
#include "timeline/FrameDriver.h"
#include "timeline/Show.h"

int main(int argc, char **argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
    char name[] = "show_rate";
    char *args[] = {name, nullptr};
    startUp(1, args);
    onReshape(640, 480);
    for (int f = 0; f < 300; ++f) onDisplay();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const DWORD from = BASS_ChannelGetPosition(musicPlayer.channel);
    int frames = 0;
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        onDisplay();
        ++frames;
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    const double music = (BASS_ChannelGetPosition(musicPlayer.channel) - from) / 176400.0;
    std::printf("%d frames in %.2f s: %.1f frames a second; the music advanced %.2f s\n", frames, took, frames / took,
                music);
    std::fflush(stdout);
    std::_Exit(0);
}
