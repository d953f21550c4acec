// A small data folder for the show, made by tests and benchmarks: "demo.taa"
// (a stored archive holding every picture of assets/pictures.list under its
// member name, at its size for tests) and "kvor.mp3" (silence, 44100 Hz
// 16-bit stereo, made with sox and lame).
#pragma once

#include <string>

enum class ShowPalette {
    // Every picture visible: coloured discs fading out to transparent edges.
    Visible,
    // Only what the schedule tests look at is visible: title letters, dots
    // and presents opaque white, the left greetings picture opaque green;
    // every other picture transparent black, so additive scenes add nothing.
    Schedule,
};

// Writes `dir`/demo.taa. False (with a message on stderr) on failure.
bool writeShowArchive(const std::string &dir, ShowPalette palette);

// Writes `dir`/kvor.mp3 of `seconds` of silence (32 kbit/s, 44100 Hz stereo).
// False (with a message on stderr) when sox or lame fails.
bool writeShowMusic(const std::string &dir, double seconds);
