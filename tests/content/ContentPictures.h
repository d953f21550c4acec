// The show's pictures as the build makes them (build/content/pictures, the
// members of build/data/demo.taa), decoded the way the show's loader reads
// them, for the content tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace content {

inline const std::string kData = VELMORA_BINARY_DIR "/data/";
inline const std::string kPictures = VELMORA_BINARY_DIR "/content/pictures/";

inline std::vector<unsigned char> readFile(const std::string &path) {
    std::vector<unsigned char> bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

// A picture as the screen shows it: RGBA, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    int alpha(int x, int y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
    int channel(int x, int y, int c) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + c]; }
};

// Checks the header the show's loader relies on and decodes the pixels.
inline ::testing::AssertionResult decodeTga(const std::vector<unsigned char> &b, Picture &p) {
    if (b.size() < 18) return ::testing::AssertionFailure() << "shorter than a TGA header";
    if (b[0] != 0 || b[1] != 0 || b[2] != 2)
        return ::testing::AssertionFailure() << "ID length " << int(b[0]) << ", colour map " << int(b[1]) << ", type "
                                             << int(b[2]) << " (want 0, 0, 2)";
    if (b[16] != 32) return ::testing::AssertionFailure() << "depth " << int(b[16]) << " (want 32)";
    if (b[17] & 0x20) return ::testing::AssertionFailure() << "rows stored top-down";
    p.width = b[12] | b[13] << 8;
    p.height = b[14] | b[15] << 8;
    size_t body = static_cast<size_t>(p.width) * p.height * 4;
    if (b.size() != 18 + body)
        return ::testing::AssertionFailure() << b.size() << " bytes for " << p.width << "x" << p.height;
    p.rgba.resize(body);
    for (int y = 0; y < p.height; ++y) {
        const unsigned char *row = &b[18 + static_cast<size_t>(p.height - 1 - y) * p.width * 4];
        for (int x = 0; x < p.width; ++x) {
            unsigned char *o = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
            o[0] = row[x * 4 + 2];
            o[1] = row[x * 4 + 1];
            o[2] = row[x * 4];
            o[3] = row[x * 4 + 3];
        }
    }
    return ::testing::AssertionSuccess();
}

inline Picture load(const std::string &name) {
    Picture p;
    EXPECT_TRUE(decodeTga(readFile(kPictures + name), p)) << name;
    return p;
}

} // namespace content
