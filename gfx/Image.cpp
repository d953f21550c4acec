// The Image record and the TGA loader.
//
// Loader policy: a member is taken only when it is whole. Anything that would
// make the copy read past the member, allocate a negative or overflowing
// size, or leave the record half-changed is refused, and a refused load
// leaves the Image exactly as it was (pixels, sizes, alpha and texture).
#include "gfx/Image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rarfilelib/RARFileLib.h"

namespace {

constexpr const char *kArchivePath = "demo.taa";
constexpr uint32_t kTgaHeaderSize = 18;

int16_t readLe16(const unsigned char *at) { return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8))); }

// width x bytesPerPixel x height when every factor is non-negative and the
// product fits a signed 32-bit size; -1 otherwise.
int64_t checkedByteSize(int64_t width, int64_t bytesPerPixel, int64_t height) {
    if (width < 0 || bytesPerPixel < 0 || height < 0) return -1;
    int64_t size = width * bytesPerPixel * height; // at most 2^15 * 2^4 * 2^15
    return size > INT32_MAX ? -1 : size;
}

// TGA stores blue, green, red (and alpha): swap the first and third byte of
// every pixel. Only 3- and 4-byte pixels have a third byte to swap with.
void swapRedBlue(unsigned char *pixels, int32_t byteSize, int bytesPerPixel) {
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return;
    for (int32_t at = 0; at + bytesPerPixel <= byteSize; at += bytesPerPixel) std::swap(pixels[at], pixels[at + 2]);
}

// Exchanges row r with row height - 1 - r for r < height / 2.
void flipRows(unsigned char *pixels, int width, int height, int bytesPerPixel) {
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
    for (int r = 0; r < height / 2; ++r) {
        unsigned char *top = pixels + rowBytes * static_cast<size_t>(r);
        unsigned char *bottom = pixels + rowBytes * static_cast<size_t>(height - 1 - r);
        std::swap_ranges(top, top + rowBytes, bottom);
    }
}

} // namespace

Image::Image()
    : pixels(nullptr), width(0), height(0), byteSize(0), bitsPerPixel(0), bytesPerPixel(0), alpha(1.0f), texture(0) {}

Image::Image(int width_, int height_, int bitsPerPixel_) : Image() {
    const int16_t w = static_cast<int16_t>(width_);
    const int16_t h = static_cast<int16_t>(height_);
    const int8_t bits = static_cast<int8_t>(bitsPerPixel_);
    const int8_t bpp = static_cast<int8_t>(bits / 8);
    const int64_t size = checkedByteSize(w, bpp, h);
    if (size < 0) return; // a size that cannot exist: stay empty
    unsigned char *buffer = static_cast<unsigned char *>(std::malloc(size > 0 ? size : 1));
    if (!buffer) return; // out of memory: stay empty rather than keep sizes without pixels
    pixels = buffer;
    width = w;
    height = h;
    bitsPerPixel = bits;
    bytesPerPixel = bpp;
    byteSize = static_cast<int32_t>(size);
}

Image::~Image() { std::free(pixels); }

void Image::loadTga(const char *memberName) {
    unsigned char *member = nullptr;
    uint32_t memberSize = 0;
    extractMember(&member, &memberSize, memberName, kArchivePath, nullptr);
    if (!member || memberSize < kTgaHeaderSize) {
        std::free(member);
        return;
    }

    const int16_t w = readLe16(member + 12);
    const int16_t h = readLe16(member + 14);
    const int8_t bits = static_cast<int8_t>(member[16]);
    const int8_t bpp = static_cast<int8_t>(bits / 8);
    const int64_t size = checkedByteSize(w, bpp, h);
    unsigned char *buffer = nullptr;
    if (size >= 0 && size <= static_cast<int64_t>(memberSize - kTgaHeaderSize))
        buffer = static_cast<unsigned char *>(std::malloc(size > 0 ? size : 1));
    if (!buffer) {
        std::free(member);
        return;
    }

    std::memcpy(buffer, member + kTgaHeaderSize, static_cast<size_t>(size));
    swapRedBlue(buffer, static_cast<int32_t>(size), bpp);
    flipRows(buffer, w, h, bpp);

    std::free(pixels);
    pixels = buffer;
    width = w;
    height = h;
    byteSize = static_cast<int32_t>(size);
    bitsPerPixel = bits;
    bytesPerPixel = bpp;

    std::fflush(nullptr);
    std::free(member);
}
