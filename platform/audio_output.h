// An output backend of the audio stand-in: where the mixed music goes.
//
// A backend is one file that defines one `extern const Output <name>Output`
// (extern: bass.cpp reaches it by name), one line of registration in
// platform/audio_outputs.h and its file in platform/sources.cmake. It opens its device, and
// from then on pulls the music from the mixer (platform/audio_mixer.h) as its
// device asks for it: Mixer::mix(out, frames, heardAt), where heardAt is when
// the first of those frames will reach the listener. That time is how a
// backend reports its output latency: the mixer turns it into the positions
// the program reads, so that the position is the music being heard.
//
// Device numbers (BASS_Init, BASS_GetDeviceDescription): 0 and -2 are the
// first available silent output; -1 is the default device of the first
// available sounding output that opens; 1.. are the devices of the first
// available sounding output that lists any.
//
// Threads: every function here is called from the program's thread, never
// with the mixer's lock held; a backend calls the mixer from its own thread.
#pragma once

#include <string>
#include <vector>

namespace platform::detail {

struct Output {
    const char *name; // in messages
    // Plays nothing: answers devices 0 and -2, and lists no devices.
    bool silent;
    // Whether it can serve now (virtual time on or off, its library or its
    // server there). Cheap enough to ask at every start-up.
    bool (*available)();
    // Descriptions of the devices it can open, in its order (its default
    // first when it has one). Like `available` and `open`, gives up within
    // about a second when its server does not answer.
    std::vector<std::string> (*devices)();
    // Opens device `index` of its list (-1: its default) for `rate` Hz,
    // 16-bit stereo, and starts pulling. False with a one-line `error` on
    // failure (empty when the failure was already reported), leaving nothing
    // open. Gives up within about a second when its server does not answer.
    bool (*open)(int index, int rate, std::string &error);
    // Pauses output (pulls nothing until resumed) or resumes it.
    void (*pause)(bool paused);
    // Stops pulling and releases the device; its thread has ended on return.
    void (*close)();
};

// Whether VELMORA_AUDIO_OUTPUT leaves only the output `name` to be tried.
bool onlyOutput(const char *name);

} // namespace platform::detail
