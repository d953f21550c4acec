// The music player: the audio library's start-up, its device list, loading by
// file extension and playback, with the console texts the show prints.
#include "audio/MusicPlayer.h"

#include <cstdio>
#include <cstring>

#include "platform/win32.h"

namespace {

// The only library version init accepts; any other value makes init fail before the device is
// opened.
constexpr DWORD kVersion08 = 0x80000;
constexpr DWORD kStreamLoopFlag = 4;

// Compared whole and case-sensitively, so ".XM" or ".it.bak" is not a module.
const char *const kModuleExtensions[] = {".it", ".xm", ".mod", ".mtm", ".s3m", ".mo3"};

bool isModuleExtension(const char *extension) {
    for (const char *e : kModuleExtensions)
        if (std::strcmp(extension, e) == 0) return true;
    return false;
}

} // namespace

bool MusicPlayer::init(unsigned flags, unsigned frequency, float bufferSeconds) {
    HWND window = GetForegroundWindow();
    if (BASS_GetVersion() != kVersion08) {
        std::printf("BASS version 0.8 was not loaded!!");
        return false;
    }
    // Device -1 is tried first; if it fails, device -2 (the silent device, per the header) is
    // tried with the same settings.
    if (!BASS_Init(-1, frequency, flags, window)) BASS_Init(-2, frequency, flags, window);
    BASS_SetBufferLength(bufferSeconds);
    BASS_Start();
    std::printf("--Audio Init--\n");
    return true;
}

void MusicPlayer::listDevices() {
    // Only indices 0 to 3 are asked; an index with no description is skipped without a message.
    for (int index = 0; index < 4; ++index) {
        char *text = nullptr;
        if (BASS_GetDeviceDescription(index, &text) && text) std::printf("Device %i: %s\n", index, text);
    }
    // The size field is set before BASS_GetInfo fills the structure.
    deviceInfo.size = sizeof deviceInfo;
    BASS_GetInfo(&deviceInfo);
}

// The extension runs from the first dot of the whole name; letter case counts.
bool MusicPlayer::load(const char *fileName, unsigned flags) {
    std::printf("Adding [%s]...", fileName);
    // From the first dot: "music.final.mp3" yields ".final.mp3", which matches nothing, so load
    // returns false.
    const char *extension = std::strchr(fileName, '.');
    if (!extension) {
        std::printf("ERROR (problem with extension)\n");
        kind = kNothing;
        channel = 0;
        return false;
    }
    if (isModuleExtension(extension)) {
        std::printf("(Module)..");
        kind = kModule;
        channel = BASS_MusicLoad(0, fileName, 0, 0, flags);
        std::printf("OK!..\n");
    } else if (std::strcmp(extension, ".mp3") == 0) {
        std::printf("(MP3 Stream)..");
        kind = kStream;
        channel = BASS_StreamCreateFile(0, fileName, 0, 0, flags);
        std::printf("OK!(%i)..\n", static_cast<int>(channel));
    } else if (std::strcmp(extension, ".wav") == 0) {
        std::printf("(WAV Sample)..");
        kind = kSample;
        channel = BASS_SampleLoad(0, fileName, 0, 0, 8, flags);
        std::printf("OK!..\n");
    } else {
        // An unknown extension prints no reason and leaves kind and channel from the previous
        // load.
        return false;
    }
    return true;
}

void MusicPlayer::play() {
    switch (kind) {
        case kNothing: std::printf("Can't play\n"); break;
        case kSample: BASS_SamplePlay(channel); break;
        case kModule: BASS_MusicPlay(channel); break;
        case kStream:
            // The restart argument 1 starts the stream from its beginning; kStreamLoopFlag makes
            // it loop.
            BASS_StreamPlay(channel, 1, kStreamLoopFlag);
            std::printf("Playing MP3 %i\n", static_cast<int>(channel));
            break;
        default: break;
    }
}

// The library's all-ones error value becomes -1 here, which falls outside every cue.
int32_t MusicPlayer::position() const { return static_cast<int32_t>(BASS_ChannelGetPosition(channel)); }
