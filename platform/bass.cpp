// Placeholder until the audio stand-in lands: every call fails.
#include "platform/bass.h"

#include "platform/audio_internal.h"
#include "platform/virtual_time.h"

DWORD BASS_GetVersion() { return 0x80000; }
BOOL BASS_Init(int, DWORD, DWORD, HWND) { return 0; }
float BASS_SetBufferLength(float s) { return s; }
BOOL BASS_Start() { return 0; }
BOOL BASS_GetDeviceDescription(int, char **) { return 0; }
void BASS_GetInfo(BASS_INFO *) {}
HSTREAM BASS_StreamCreateFile(BOOL, const void *, DWORD, DWORD, DWORD) { return 0; }
HMUSIC BASS_MusicLoad(BOOL, const void *, DWORD, DWORD, DWORD) { return 0; }
HSAMPLE BASS_SampleLoad(BOOL, const void *, DWORD, DWORD, DWORD, DWORD) { return 0; }
BOOL BASS_StreamPlay(HSTREAM, BOOL, DWORD) { return 0; }
BOOL BASS_MusicPlay(HMUSIC) { return 0; }
HCHANNEL BASS_SamplePlay(HSAMPLE) { return 0; }
DWORD BASS_ChannelGetPosition(DWORD) { return static_cast<DWORD>(-1); }
BOOL BASS_Stop() { return 0; }
BOOL BASS_Free() { return 0; }
namespace platform {
bool setChannelPosition(DWORD, DWORD) { return false; }
namespace detail {
void advanceVirtualAudio(double) {}
}
}  // namespace platform
