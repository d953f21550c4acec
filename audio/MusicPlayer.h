// The program's music: starts the audio library, lists its devices, loads one
// piece by file extension and plays it. Console texts go to standard output.
#pragma once

#include <cstdint>

#include "platform/bass.h"

class MusicPlayer {
public:
    // What load chose (the `kind` field).
    enum Kind : uint8_t { kNothing = 0, kSample = 1, kModule = 2, kStream = 3 };

    // Starts the library on the default output, falling back to the silent
    // device. False (with a console message) on a wrong library version.
    bool init(unsigned flags, unsigned frequency, float bufferSeconds);
    // Prints "Device %i: %s" for devices 0 to 3 and fills deviceInfo.
    void listDevices();
    // Loads by extension (".mp3" stream, ".wav" sample, tracker modules).
    bool load(const char *fileName, unsigned flags);
    // Starts what load chose (an MP3 stream from its start, looping: its
    // position keeps growing); "Can't play" when nothing was loaded.
    void play();
    // The music position in bytes (176,400 a second) as the show compares it:
    // signed 32-bit, negative when the channel is not valid (a file that could
    // not be opened). Scenes and the frame driver read it only through here.
    int32_t position() const;

    DWORD channel = 0;       // handle whose position every scene reads; 0 until a load
    uint8_t kind = kNothing; // 0 nothing, 1 WAV sample, 2 tracker module, 3 MP3 stream
    BASS_INFO deviceInfo{};
};
