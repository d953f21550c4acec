// Audio stand-in benchmarks, on the silent device in virtual time (decoding
// runs on the calling thread, so CPU time is the decoder's and the mixer's).
//
//   LoadToFirstByte/<kind>: open the file, start it, and mix its first 1024
//     frames: what a listener waits for after a load and a play.
//   Decode/<kind>: ten seconds of music; the counter cpu_s_per_music_s is
//     CPU seconds spent per second of music.
// Music: 60 s of noise and tones encoded by lame (128 kbit/s), and a 4-channel
// ProTracker module with a note on every channel on every row, made at start.
// VELMORA_BENCH_MP3=FILE uses FILE instead (say build/data/kvor.mp3; at least
// 11 seconds long).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bass.h"
#include "platform/virtual_time.h"

namespace {

// Made once, removed at exit.
std::string workDir() {
    static const std::string *dir = [] {
        char pattern[] = "/tmp/velmora-bench-XXXXXX";
        const char *made = mkdtemp(pattern);
        if (!made) return new std::string("/tmp");
        auto *path = new std::string(made); // never destroyed: the exit handler reads it
        std::atexit([] { std::filesystem::remove_all(workDir()); });
        return path;
    }();
    return *dir;
}

std::string makeMp3() {
    std::string wav = workDir() + "/music.wav", mp3 = workDir() + "/music.mp3";
    std::string cmd = "sox -r 44100 -c 2 -n -b 16 -e signed-integer " + wav +
                      " synth 60 pinknoise vol 0.3 synth 60 sine mix 220-880 >/dev/null 2>&1 && lame --quiet " + wav +
                      " " + mp3;
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "bench_audio: sox and lame are needed\n");
        std::exit(1);
    }
    return mp3;
}

// 16 orders of one pattern at speed 6, tempo 125 (7.68 s a pattern: 123 s).
std::string makeModule() {
    std::vector<uint8_t> m(20, 0);
    for (int s = 0; s < 31; ++s) {
        std::vector<uint8_t> h(30, 0);
        h[22] = s < 4 ? 2 : 0; // 512 words = 1024 bytes
        h[25] = 48;            // volume
        h[29] = s < 4 ? 0 : 1;
        h[28] = s < 4 ? 2 : 0; // loop the whole sample
        m.insert(m.end(), h.begin(), h.end());
    }
    m.push_back(16);
    m.push_back(127);
    m.insert(m.end(), 128, 0);
    for (char c : std::string("M.K.")) m.push_back(static_cast<uint8_t>(c));
    const int periods[] = {428, 381, 339, 320, 285, 254, 226, 214};
    for (int row = 0; row < 64; ++row)
        for (int ch = 0; ch < 4; ++ch) {
            int period = periods[(row + ch * 3) % 8], sample = ch + 1;
            m.push_back(static_cast<uint8_t>((sample & 0xF0) | (period >> 8)));
            m.push_back(static_cast<uint8_t>(period & 0xFF));
            m.push_back(static_cast<uint8_t>((sample & 0x0F) << 4));
            m.push_back(0);
        }
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < 1024; ++i)
            m.push_back(static_cast<uint8_t>(static_cast<int8_t>((i * (s + 1) * 4) % 256 - 128)));
    std::string path = workDir() + "/music.mod";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(m.data(), 1, m.size(), f) != m.size()) std::exit(1);
    std::fclose(f);
    return path;
}

const std::string &mp3Path() {
    static std::string p = getenv("VELMORA_BENCH_MP3") ? getenv("VELMORA_BENCH_MP3") : makeMp3();
    return p;
}
const std::string &modulePath() {
    static std::string p = makeModule();
    return p;
}

DWORD load(bool module) {
    return module ? BASS_MusicLoad(0, modulePath().c_str(), 0, 0, 0)
                  : BASS_StreamCreateFile(0, mp3Path().c_str(), 0, 0, 0);
}

void play(bool module, DWORD h) {
    if (module) BASS_MusicPlay(h);
    else BASS_StreamPlay(h, 1, 0);
}

void startDevice() {
    platform::enableVirtualTime();
    if (!BASS_Init(-2, 44100, 0, nullptr)) std::exit(1);
}

void LoadToFirstByte(benchmark::State &state, bool module) {
    (module ? modulePath() : mp3Path()); // make the file before timing
    for (auto _ : state) {
        state.PauseTiming();
        startDevice();
        state.ResumeTiming();
        DWORD h = load(module);
        play(module, h);
        platform::setVirtualTime(platform::virtualTime() + 1024.0 / 44100.0);
        if (BASS_ChannelGetPosition(h) == 0) state.SkipWithError("nothing decoded");
        state.PauseTiming();
        BASS_Free();
        state.ResumeTiming();
    }
}

void Decode(benchmark::State &state, bool module) {
    const double seconds = 10;
    startDevice();
    DWORD h = load(module);
    play(module, h);
    for (auto _ : state) {
        DWORD before = BASS_ChannelGetPosition(h);
        platform::setVirtualTime(platform::virtualTime() + seconds);
        if (BASS_ChannelGetPosition(h) - before != 1764000u) {
            state.SkipWithError("the music ended; make it longer");
            break;
        }
        state.PauseTiming();
        platform::setChannelPosition(h, 0); // stay within the music
        state.ResumeTiming();
    }
    state.counters["cpu_s_per_music_s"] =
        benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    BASS_Free();
}

BENCHMARK_CAPTURE(LoadToFirstByte, mp3, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadToFirstByte, module, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, mp3, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, module, true)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
