// The output backends, in the order they are tried (platform/audio_output.h
// says how). Adding one: a file that defines `extern const Output
// <name>Output`, its name in platform/sources.cmake, and one line here.
#pragma once

#ifdef __EMSCRIPTEN__
#define VELMORA_AUDIO_OUTPUTS(X) \
    X(virtualTime)               \
    X(webAudio)
#elif defined(_WIN32)
#define VELMORA_AUDIO_OUTPUTS(X) \
    X(virtualTime)               \
    X(silent)                    \
    X(wasapi)
#else
#define VELMORA_AUDIO_OUTPUTS(X) \
    X(virtualTime)               \
    X(silent)                    \
    X(pulse)                     \
    X(sdl)
#endif
