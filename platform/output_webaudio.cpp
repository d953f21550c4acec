// Output "webAudio" (the browser build): the page's Web Audio context
// (platform/web/web_audio.js schedules the music on it and says when each
// pulled chunk will be heard, so positions are what the listener hears).
//
// Answers device -1 (and its one listed device) while the page has given the
// program an audio context; never in virtual time. Pausing silences what is
// scheduled at once; closing also ends the pulls.
#include <emscripten.h>

#include "platform/audio_mixer.h"
#include "platform/audio_output.h"
#include "platform/virtual_time.h"

extern "C" {
int webAudioAvailable();
int webAudioOpen(int rate);
void webAudioPause(int paused);
void webAudioClose();

// Called by web_audio.js for each chunk it schedules.
EMSCRIPTEN_KEEPALIVE void velmoraWebAudioMix(int16_t *out, int frames, double heardAt) {
    platform::detail::mixer().mix(out, frames, heardAt);
}
}

namespace platform::detail {
namespace {

bool available() { return !virtualTimeEnabled() && webAudioAvailable(); }

std::vector<std::string> devices() { return {"Web Audio (the page's audio context)"}; }

bool open(int index, int rate, std::string &error) {
    if (index > 0) {
        error = "no Web Audio device " + std::to_string(index);
        return false;
    }
    if (!webAudioOpen(rate)) {
        error = "the page has no audio context";
        return false;
    }
    return true;
}

void pause(bool paused) { webAudioPause(paused ? 1 : 0); }

void close() { webAudioClose(); }

} // namespace

extern const Output webAudioOutput = {"Web Audio", false, available, devices, open, pause, close};

} // namespace platform::detail
