// RGB pictures and PNG files (libpng), for frames, storyboards and tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace capture {

// 8-bit RGB, top row first, no padding.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width x height x 3

    RgbImage() = default;
    RgbImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 3, 0) {}
    uint8_t *at(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
    const uint8_t *at(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Writes `image` as an 8-bit RGB PNG (fixed compression settings, no time
// stamp, so the same picture always gives the same bytes). False with
// `error` set on failure.
// The file is written safely (tools/common/OutputFile.h): replaced only when
// complete, never through a symbolic link.
bool writePng(const std::string &path, const RgbImage &image, std::string &error);
// The same into an open stream; `path` only names it in messages.
bool writePng(FILE *file, const std::string &path, const RgbImage &image, std::string &error);

// Reads any 8-bit or 16-bit PNG as RGB (alpha dropped, grey expanded).
bool readPng(const std::string &path, RgbImage &image, std::string &error);

// Box-filtered reduction by an integer factor (>= 1).
RgbImage shrink(const RgbImage &image, int factor);

} // namespace capture
