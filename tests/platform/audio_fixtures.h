// Test audio made at test time: sox and lame for WAV and MP3, a tiny
// ProTracker module written byte by byte. Files go to a fresh temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fixtures {

// Made once per process, removed when it exits.
inline std::string tempDir() {
    static const std::string *dir = [] {
        char pattern[] = "/tmp/velmora-audio-XXXXXX";
        const char *made = mkdtemp(pattern);
        if (!made) return new std::string("/tmp");
        auto *path = new std::string(made); // never destroyed: the exit handler reads it
        std::atexit([] { std::filesystem::remove_all(tempDir()); });
        return path;
    }();
    return *dir;
}

inline bool run(const std::string &command) {
    int status = std::system((command + " >/dev/null 2>&1").c_str());
    if (status != 0) ADD_FAILURE() << "command failed: " << command;
    return status == 0;
}

// A 16-bit WAV of `frames` frames at `rate` Hz with `channels` channels: a
// 440 Hz sine, after `silentFrames` frames of silence.
inline std::string makeWav(const std::string &name, long frames, int rate = 44100, int channels = 2,
                           long silentFrames = 0) {
    std::string path = tempDir() + "/" + name;
    std::string fmt = " -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 -e signed-integer ";
    if (silentFrames == 0) {
        run("sox" + fmt + "-n " + path + " synth " + std::to_string(frames) + "s sine 440");
    } else {
        std::string quiet = path + ".quiet.wav", tone = path + ".tone.wav";
        run("sox" + fmt + "-n " + quiet + " trim 0 " + std::to_string(silentFrames) + "s");
        run("sox" + fmt + "-n " + tone + " synth " + std::to_string(frames - silentFrames) + "s sine 440");
        run("sox " + quiet + " " + tone + " " + path);
    }
    return path;
}

// An MP3 (lame, 128 kbit/s) of the WAV `makeWav` would make.
inline std::string makeMp3(const std::string &name, long frames, int rate = 44100, long silentFrames = 0) {
    std::string wav = makeWav(name + ".wav", frames, rate, 2, silentFrames);
    std::string path = tempDir() + "/" + name;
    run("lame --quiet " + wav + " " + path);
    return path;
}

inline std::string writeFile(const std::string &name, const std::vector<uint8_t> &bytes) {
    std::string path = tempDir() + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        ADD_FAILURE() << "cannot write " << path;
        return path;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// A 4-channel ProTracker module: one pattern of 64 rows at speed 1 (1.28 s at
// tempo 125), a looped square-wave sample struck on row 0.
inline std::string makeMod(const std::string &name) {
    std::vector<uint8_t> m(20, 0);
    const char title[] = "velmora test";
    std::copy(title, title + sizeof title - 1, m.begin());
    for (int s = 0; s < 31; ++s) {
        std::vector<uint8_t> header(30, 0);
        if (s == 0) {
            header[23] = 32; // length: 32 words
            header[25] = 64; // volume
            header[29] = 32; // loop length: 32 words (the whole sample)
        } else {
            header[29] = 1; // no loop
        }
        m.insert(m.end(), header.begin(), header.end());
    }
    m.push_back(1);            // song length
    m.push_back(127);          // restart byte
    m.insert(m.end(), 128, 0); // order list: pattern 0
    for (char c : std::string("M.K.")) m.push_back(static_cast<uint8_t>(c));
    std::vector<uint8_t> pattern(64 * 4 * 4, 0);
    const int period = 428;                                  // C-2
    pattern[0] = static_cast<uint8_t>((period >> 8) & 0x0F); // sample 1: high nibble 0
    pattern[1] = static_cast<uint8_t>(period & 0xFF);
    pattern[2] = 0x10;     // sample 1, no effect
    pattern[4 + 2] = 0x0F; // channel 2: set speed...
    pattern[4 + 3] = 0x01; // ...to 1 tick a row
    m.insert(m.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < 64; ++i) m.push_back(static_cast<uint8_t>(i < 32 ? 100 : -100));
    return writeFile(name, m);
}

// Peak absolute sample value of interleaved 16-bit audio.
inline int peak(const std::vector<int16_t> &samples, size_t from = 0, size_t to = SIZE_MAX) {
    int p = 0;
    for (size_t i = from; i < samples.size() && i < to; ++i) p = std::max(p, std::abs(static_cast<int>(samples[i])));
    return p;
}

} // namespace fixtures
