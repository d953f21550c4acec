// compare_recording MUSIC RECORDING SECONDS
//
// Compares a recording of a sink's monitor (raw 16-bit stereo at 44,100 Hz)
// with MUSIC as the audio stand-in decodes it: the recording's first sound is
// aligned with the music's, then every 100 ms block of the first SECONDS of
// music must be in the recording unchanged (a sample may differ by 1, the
// server's float round trip). Prints the blocks that differ; exit status 0
// when none does, 1 otherwise, 2 on a usage or file error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio_tools.h"
#include "platform/bass.h"
#include "platform/virtual_time.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = kRate / 10;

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

size_t firstSound(const std::vector<int16_t> &s) {
    size_t i = 0;
    while (i < s.size() && s[i] == 0) ++i;
    return i / 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: compare_recording MUSIC RECORDING SECONDS\n");
        return 2;
    }
    const double seconds = std::atof(argv[3]);
    if (!decode(argv[1], seconds)) {
        std::fprintf(stderr, "compare_recording: cannot decode %s\n", argv[1]);
        return 2;
    }
    FILE *f = std::fopen(argv[2], "rb");
    if (!f) {
        std::fprintf(stderr, "compare_recording: cannot read %s\n", argv[2]);
        return 2;
    }
    std::vector<int16_t> recorded;
    int16_t piece[8192];
    for (size_t n; (n = std::fread(piece, 2, 8192, f)) > 0;) recorded.insert(recorded.end(), piece, piece + n);
    std::fclose(f);

    const size_t musicStart = firstSound(decoded), recordStart = firstSound(recorded);
    if (recordStart * 2 >= recorded.size()) {
        std::printf("the recording is silent\n");
        return 1;
    }
    const int64_t offset = int64_t(recordStart) - int64_t(musicStart); // recording frame of music frame 0
    const size_t blocks = static_cast<size_t>(seconds * 10);
    size_t equal = 0, missing = 0;
    int worst = 0;
    std::vector<size_t> differing;
    for (size_t b = 0; b < blocks; ++b) {
        const int64_t from = int64_t(b) * kBlock;
        if (from + offset < 0 || size_t(from + offset + kBlock) * 2 > recorded.size() ||
            size_t(from + kBlock) * 2 > decoded.size()) {
            ++missing;
            continue;
        }
        int diff = 0;
        for (int64_t i = from * 2; i < (from + kBlock) * 2; ++i)
            diff = std::max(diff, std::abs(int(decoded[size_t(i)]) - int(recorded[size_t(i + offset * 2)])));
        worst = std::max(worst, diff);
        if (diff <= 1) ++equal;
        else differing.push_back(b);
    }
    std::printf(
        "music starts at recorded frame %lld; %zu of %zu blocks of 100 ms equal, %zu differ, %zu not "
        "recorded; largest difference %d\n",
        static_cast<long long>(offset), equal, blocks, differing.size(), missing, worst);
    for (size_t i = 0; i < differing.size() && i < 20; ++i)
        std::printf("  block %zu (%.1f s) differs\n", differing[i], differing[i] / 10.0);
    return equal == blocks ? 0 : 1;
}
