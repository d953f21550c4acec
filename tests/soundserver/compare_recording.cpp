// compare_recording MUSIC RECORDING SECONDS [RECORDING2]
//
// Compares a recording of a sink's monitor (raw 16-bit stereo at 44,100 Hz)
// with MUSIC as the audio stand-in decodes it: the recording's first sound is
// aligned with the music's, then the first SECONDS of music must be in the
// recording unchanged (a sample may differ by 1, the server's float round
// trip), with nothing inserted and nothing missing. Prints every break: where
// in the music, how long, and whether sound was inserted (silence: the sink
// ran out of music) or music is missing.
//
// With two recordings of the same sink made side by side, a break counts only
// where both have it (within 50 ms of the music): that is what the sink
// played. A break in one recording alone is that recorder's loss (it, or its
// stream in the server, dropped or garbled what the sink played), named as
// such and not counted. Exit status 0 when no break counts, 1 otherwise, 2 on
// a usage or file error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio_tools.h"
#include "platform/bass.h"
#include "platform/virtual_time.h"
#include "soundserver/RecordingBreaks.h"

namespace {

constexpr int kRate = 44100;

std::vector<int16_t> decoded;

void collect(const int16_t *samples, int frames, void *) {
    decoded.insert(decoded.end(), samples, samples + frames * 2);
}

// The music as the show plays it: the mixer's own output, in virtual time.
bool decode(const char *music, double seconds) {
    platform::enableVirtualTime();
    platform::setAudioTap(collect, nullptr);
    if (!BASS_Init(-2, kRate, 0, nullptr)) return false;
    HSTREAM stream = BASS_StreamCreateFile(0, music, 0, 0, 0);
    if (!stream || !BASS_StreamPlay(stream, 1, 4)) return false;
    platform::setVirtualTime(seconds + 0.2);
    BASS_Free();
    return true;
}

bool readRecording(const char *path, std::vector<int16_t> &recorded) {
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "compare_recording: cannot read %s\n", path);
        return false;
    }
    int16_t piece[8192];
    for (size_t n; (n = std::fread(piece, 2, 8192, f)) > 0;) recorded.insert(recorded.end(), piece, piece + n);
    std::fclose(f);
    return true;
}

void summarize(const char *name, const RecordingComparison &c) {
    int64_t inserted = 0, missing = 0;
    for (const RecordingBreak &b : c.breaks) {
        if (b.kind == RecordingBreak::musicMissing) missing += b.frames;
        else if (b.kind != RecordingBreak::damaged && b.kind != RecordingBreak::notRecorded) inserted += b.frames;
    }
    std::printf(
        "%s: music starts at recorded frame %lld; %.3f of %.3f s of music recorded unchanged; %zu breaks: "
        "%.1f ms inserted, %.1f ms missing\n",
        name, static_cast<long long>(c.offset), double(c.matched) / kRate, double(c.compared) / kRate,
        c.breaks.size(), 1000.0 * double(inserted) / kRate, 1000.0 * double(missing) / kRate);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: compare_recording MUSIC RECORDING SECONDS [RECORDING2]\n");
        return 2;
    }
    const double seconds = std::atof(argv[3]);
    if (!decode(argv[1], seconds)) {
        std::fprintf(stderr, "compare_recording: cannot decode %s\n", argv[1]);
        return 2;
    }
    const int count = argc == 5 ? 2 : 1;
    const char *paths[2] = {argv[2], count == 2 ? argv[4] : nullptr};
    const int64_t frames = static_cast<int64_t>(seconds * kRate);
    RecordingComparison c[2];
    for (int i = 0; i < count; ++i) {
        std::vector<int16_t> recorded;
        if (!readRecording(paths[i], recorded)) return 2;
        c[i] = compareRecording(decoded, recorded, frames, 30 * int64_t(kRate));
    }
    if (c[0].silent && (count == 1 || c[1].silent)) {
        std::printf("the recording is silent\n");
        return 1;
    }
    const int64_t near = kRate / 20;
    int counted = 0;
    for (int i = 0; i < count; ++i) {
        const char *name = count == 1 ? "the recording" : i == 0 ? "recording 1" : "recording 2";
        summarize(name, c[i]);
        const RecordingComparison &other = c[1 - i];
        for (const RecordingBreak &b : c[i].breaks) {
            const bool both = count == 1 || playedBySink(b, other, near);
            if (both) ++counted;
            std::printf("  %s%s\n", describe(b, kRate).c_str(),
                        count == 1 ? "" : both ? " [in both recordings: the sink played it so]"
                                               : " [in this recording only: the recorder lost it]");
        }
    }
    // (with two, what one lacks is among its breaks)
    return counted == 0 && (count == 2 || c[0].matched == c[0].compared) ? 0 : 1;
}
