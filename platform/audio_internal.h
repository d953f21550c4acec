// Between the clocks and the audio stand-in; not for the system's code.
#pragma once

namespace platform::detail {

// Virtual time moved to `seconds`: the silent device consumes every playing
// channel's audio up to round(rate x seconds) frames since it opened.
void advanceVirtualAudio(double seconds);

}  // namespace platform::detail
