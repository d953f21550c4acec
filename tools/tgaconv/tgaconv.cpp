// tgaconv: PNG in, uncompressed true-colour TGA out.
//
//   tgaconv [--size WxH] [--rgb] in.png out.tga
//
// The TGA is what the show's loader reads and nothing more: image type 2,
// no image-ID field, no colour map, origin bottom-left (rows stored bottom
// up), 32 bits per pixel (blue, green, red, alpha) or 24 with --rgb.
// Colour under fully transparent pixels is set to black, so that additive
// and alpha-tested drawing never picks up stray colour from filtering.
// --size makes a picture of the wrong size an error instead of a surprise.
// Exit status 0 on success, 1 with a message on stderr otherwise, 2 on a
// usage error. The output is written safely (tools/common/OutputFile.h).
#include <png.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tools/common/Numbers.h"
#include "tools/common/OutputFile.h"

namespace {

struct Picture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned char> rgba; // top row first
};

// Pictures larger than this are refused before they are decoded: 256 MiB of
// pixels, far beyond any texture of the show.
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;

// Reads the PNG at `path`. Its declared size is checked before anything is
// allocated or decoded: against wantWidth x wantHeight when given (else
// against the TGA's 16-bit sides and kMaxPixels), so a small file that
// declares a huge picture costs nothing.
bool readPng(const char *path, unsigned wantWidth, unsigned wantHeight, Picture &picture, std::string &error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // Opened here, so that only a regular file is read (a pipe is refused).
    FILE *file = platform::openRegularStream(path, error);
    if (!file) return false;
    struct Closer {
        FILE *f;
        ~Closer() { std::fclose(f); }
    } closer{file};
    if (!png_image_begin_read_from_stdio(&image, file)) {
        error = image.message;
        return false;
    }
    const std::string size = std::to_string(image.width) + "x" + std::to_string(image.height);
    if (wantWidth && (image.width != wantWidth || image.height != wantHeight))
        error = "it is " + size + ", expected " + std::to_string(wantWidth) + "x" + std::to_string(wantHeight);
    else if (image.width > 65535 || image.height > 65535) error = "too large for TGA (" + size + ")";
    else if (uint64_t(image.width) * image.height > kMaxPixels)
        error = "too large (" + size + "; at most " + std::to_string(kMaxPixels) + " pixels)";
    if (!error.empty()) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

bool writeTga(const char *path, const Picture &picture, bool withAlpha, std::string &error) {
    const int depth = withAlpha ? 32 : 24;
    unsigned char header[18] = {};
    header[2] = 2; // uncompressed true colour
    header[12] = picture.width & 0xff;
    header[13] = picture.width >> 8;
    header[14] = picture.height & 0xff;
    header[15] = picture.height >> 8;
    header[16] = static_cast<unsigned char>(depth);
    header[17] = withAlpha ? 8 : 0; // alpha bits; origin bottom-left
    std::vector<unsigned char> body;
    body.reserve(static_cast<size_t>(picture.width) * picture.height * (depth / 8));
    for (unsigned row = picture.height; row-- > 0;) {
        const unsigned char *p = &picture.rgba[static_cast<size_t>(row) * picture.width * 4];
        for (unsigned x = 0; x < picture.width; ++x, p += 4) {
            const bool clear = p[3] == 0;
            body.push_back(clear ? 0 : p[2]);
            body.push_back(clear ? 0 : p[1]);
            body.push_back(clear ? 0 : p[0]);
            if (withAlpha) body.push_back(p[3]);
        }
    }
    body.insert(body.begin(), header, header + sizeof header);
    return tools::writeWholeFile(path, tools::Existing::replace, body.data(), body.size(), error);
}

int usage() {
    std::fprintf(stderr,
                 "usage: tgaconv [--size WxH] [--rgb] in.png out.tga\n"
                 "  --size WxH  the size the picture must have (1 to 65535 each)\n");
    return 2;
}

bool parseSize(const std::string &text, unsigned &width, unsigned &height) {
    const size_t x = text.find('x');
    int w = 0, h = 0;
    if (x == std::string::npos || !tools::parseInteger(text.substr(0, x).c_str(), 1, 65535, w) ||
        !tools::parseInteger(text.substr(x + 1).c_str(), 1, 65535, h))
        return false;
    width = static_cast<unsigned>(w);
    height = static_cast<unsigned>(h);
    return true;
}

} // namespace

int run(int argc, char **argv) {
    unsigned wantWidth = 0, wantHeight = 0;
    bool withAlpha = true;
    std::vector<const char *> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
            if (!parseSize(argv[++i], wantWidth, wantHeight)) return usage();
        } else if (!std::strcmp(argv[i], "--rgb")) {
            withAlpha = false;
        } else if (argv[i][0] == '-') {
            return usage();
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) return usage();
    Picture picture;
    std::string error;
    if (!readPng(files[0], wantWidth, wantHeight, picture, error)) {
        std::fprintf(stderr, "tgaconv: cannot read %s: %s\n", files[0], error.c_str());
        return 1;
    }
    if (!writeTga(files[1], picture, withAlpha, error)) {
        std::fprintf(stderr, "tgaconv: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tgaconv: %s\n", e.what());
        return 1;
    }
}
