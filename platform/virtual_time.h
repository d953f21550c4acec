// Virtual time: the clocks and the silent audio device follow a time that the
// caller sets, instead of the wall clock. Captures and tests use it to drive
// the unchanged system frame by frame; nothing in the system's own code knows.
//
// While virtual time is on:
// - crtClock() and GetTickCount() read the virtual clock (milliseconds,
//   truncated);
// - BASS_Init(-1, ...) fails (there is no real output in virtual time) and
//   BASS_Init(-2, ...) opens a silent device without a thread of its own: it
//   consumes exactly round(rate x t) frames of every playing channel by virtual
//   time t, decoding them as a real device would, only when setVirtualTime
//   moves the clock.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace platform {

// Turns virtual time on for the rest of the process, at time 0. Call before
// BASS_Init. Idempotent.
void enableVirtualTime();
bool virtualTimeEnabled();

// Moves the virtual clock to `seconds` (never backwards; an earlier value is
// ignored) and lets the silent device consume the audio of the elapsed time.
void setVirtualTime(double seconds);
double virtualTime();

// Puts the virtual clock at `seconds`, earlier or later than now, and lets no
// audio be consumed: for a tool that replays the system from an earlier
// moment while its music plays on a real output (virtual time turned on
// after BASS_Init opened that output). The silent device in virtual time
// cannot follow a clock that goes back: not for use with it.
void placeVirtualTime(double seconds);

// Sets the playback position of a stream, module or sample channel to `bytes`
// (rounded down to whole frames in the decoder; the position then reads
// `bytes` exactly and grows from there). For tests and captures, in virtual
// time or not. Returns false for an invalid handle.
bool setChannelPosition(DWORD handle, DWORD bytes);

// Receives every buffer the output device mixes (interleaved 16-bit stereo at
// the device rate, `frames` frames), real or silent, virtual time or not; a
// capture records the sound track with it, tests listen with it. Called on the
// device's thread (in virtual time: inside setVirtualTime), with the audio
// stand-in's lock held: copy and return, call nothing of bass.h. Null removes
// it.
typedef void (*AudioTap)(const int16_t *samples, int frames, void *user);
void setAudioTap(AudioTap tap, void *user);

} // namespace platform
