// What tools and tests may ask the audio stand-in beyond the calls the system
// makes (platform/bass.h). The system's own code does not use these.
#pragma once

#include <cstdint>

#include "platform/bass.h"

namespace platform {

// Decoded length of a stream, module or sample (or sample playback) in bytes
// of 16-bit stereo at the device rate; -1 when the handle is not valid or the
// length is not known in advance (a module's is the library's estimate).
int64_t channelLength(DWORD handle);

// True while the channel is playing: false before play, after the end of its
// data, while output is stopped, and for a handle that is not valid. A stream
// played with the loop flag plays until stopped.
bool channelPlaying(DWORD handle);

} // namespace platform
