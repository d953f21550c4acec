// Between the clocks and the audio stand-in; not for the system's code.
#pragma once

namespace platform::detail {

// `listener` is called with the new time whenever setVirtualTime moves the
// virtual clock (the virtual audio device consumes the elapsed audio then).
// One listener at a time; null removes it.
void setVirtualTimeListener(void (*listener)(double seconds));

} // namespace platform::detail
