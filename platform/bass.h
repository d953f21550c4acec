// The audio library as the system calls it: BASS 0.8's calls, answered by our
// own stand-in over Debian's libraries.
//
// Implements: version, start-up on a device (-1 the default output, -2 the
// silent device), buffer length, start, device descriptions, device info, MP3
// streams (libmpg123, decoded while playing), tracker modules (libopenmpt) and
// WAV samples (libsndfile), playback, the byte position of a channel, stop and
// free. Output goes through the output backends (platform/audio_output.h):
// SDL2's default driver, and a silent device that consumes audio in real time
// without a sound card.
// Leaves out: 3-D sound, effects, recording, volume and panning, streams from
// memory (mem != 0 is refused), everything BASS 0.8 has that the system does
// not call.
//
// All calls are made from one thread (the program's); playback runs on the
// output device's own thread.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

typedef DWORD HSTREAM;
typedef DWORD HMUSIC;
typedef DWORD HSAMPLE;
typedef DWORD HCHANNEL;

// Device information, 44 bytes; the caller sets `size` to 44 before asking.
struct BASS_INFO {
    DWORD size;
    DWORD flags;
    DWORD hwsize;
    DWORD hwfree;
    DWORD freesam;
    DWORD free3d;
    DWORD minrate;
    DWORD maxrate;
    DWORD eax;
    DWORD a3d;
    DWORD dsver;
};
static_assert(sizeof(BASS_INFO) == 44, "BASS_INFO is a 44-byte block");

// 0x80000: version 0.8.
DWORD BASS_GetVersion();

// Opens output device `device` (-1: the default output; -2 or 0: the silent
// device; 1...: a device of the list) at `freq` Hz, 16-bit stereo, and starts
// output. Returns non-zero on success; on failure prints the reason on stderr
// ("audio: ..."). `flags` and `win` are accepted and not used. A second call
// while open fails.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND win);

// Output buffer length in seconds (clamped to 0.01 .. 5), returned. Recorded
// only: the device buffer is 1024 frames, and positions are interpolated
// within it.
float BASS_SetBufferLength(float seconds);

// Resumes output after BASS_Stop (BASS_Init already starts it). Non-zero on
// success, 0 without a device.
BOOL BASS_Start();

// Description of device `devnum` (0: the silent device, 1...: the output
// devices that the audio subsystem lists). Returns non-zero and sets *desc to
// a text owned by the library when the device exists; 0 otherwise.
BOOL BASS_GetDeviceDescription(int devnum, char **desc);

// Fills `info` with the open device's figures (no-op without a device).
void BASS_GetInfo(BASS_INFO *info);

// Opens an MP3 file as a stream (mem, offset and length must be 0; `file` is
// a file name). Nothing is decoded until playback. Returns a handle, or 0 on
// failure (and the reason on stderr). Loads need a started library.
HSTREAM BASS_StreamCreateFile(BOOL mem, const void *file, DWORD offset, DWORD length, DWORD flags);

// Opens a tracker module (.it, .xm, .mod, .mtm, .s3m, .mo3 and whatever else
// libopenmpt reads). Returns a handle, or 0 on failure.
HMUSIC BASS_MusicLoad(BOOL mem, const void *file, DWORD offset, DWORD length, DWORD flags);

// Loads a WAV sample whole (`max` simultaneous playbacks). Returns a handle,
// or 0 on failure.
HSAMPLE BASS_SampleLoad(BOOL mem, const void *file, DWORD offset, DWORD length, DWORD max, DWORD flags);

// Starts a stream. `flush` non-zero restarts a stream that has played before
// from the beginning (a stream that never played starts where it is: 0, or
// where setChannelPosition put it). A channel at its end restarts. `flags`:
// 4 (the sample-loop flag) loops: at the end of the data decoding starts
// again from the beginning and the position keeps growing (it counts all the
// bytes played). Without it the channel stops at the end of the data and its
// position stays at the data's length. Returns non-zero on success.
BOOL BASS_StreamPlay(HSTREAM handle, BOOL flush, DWORD flags);
// Plays a module once (from where it is; from the beginning after its end).
BOOL BASS_MusicPlay(HMUSIC handle);
// Plays a sample; returns the channel handle (the sample handle itself also
// answers BASS_ChannelGetPosition for its latest playback).
HCHANNEL BASS_SamplePlay(HSAMPLE handle);

// Bytes of decoded audio (16-bit stereo at the device rate) played so far on
// the channel: 0 when created but not playing; (DWORD)-1 when the handle is
// not valid.
DWORD BASS_ChannelGetPosition(DWORD handle);

// Stops output (channels keep their positions).
BOOL BASS_Stop();
// Releases the device, its thread and every stream, module and sample.
BOOL BASS_Free();
