/*
 * Writes and reads 8-bit RGB PNG files through libpng and box-shrinks RgbImage pictures. The path
 * form of writePng opens a tools::OutputFile, hands its stream to the stream form and commits only
 * after encoding succeeds. Writer and reader both catch libpng errors with setjmp and free the
 * libpng structures on every exit. readPng turns any input into the packed 3-bytes-a-pixel layout
 * that RgbImage keeps, and shrink averages blocks of that layout.
 */
#include "Png.h"

#include <png.h>

#include <cstdio>
#include <memory>

#include "platform/files.h"
#include "tools/common/OutputFile.h"

namespace capture {

namespace {

// Closes the stream whenever readPng returns, error returns included.
struct File {
    FILE *f;
    ~File() {
        if (f) std::fclose(f);
    }
};

} // namespace

bool writePng(const std::string &path, const RgbImage &image, std::string &error) {
    tools::OutputFile file;
    if (!file.open(path, tools::Existing::replace, error)) return false;
    FILE *f = file.stream();
    // A null stream or a failed encode returns before commit, so a partial file never replaces the
    // target.
    if (!f || !writePng(f, path, image, error)) return false;
    return file.commit(error);
}

bool writePng(FILE *f, const std::string &path, const RgbImage &image, std::string &error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    // On an error libpng longjmps back here with a non-zero value; the structures are freed and
    // the failure is reported as a write error.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write " + path + " (disk full?)";
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) png_write_row(png, const_cast<png_bytep>(image.at(0, y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // libpng writes through stdio buffers, so a full disk may only show when the buffer is
    // flushed.
    if (std::fflush(f) != 0) {
        error = "cannot write " + path + " (disk full?)";
        return false;
    }
    return true;
}

bool readPng(const std::string &path, RgbImage &image, std::string &error) {
    File file{platform::openRegularStream(path.c_str(), error)};
    if (!file.f) {
        error = "cannot open " + error;
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = path + " is not a readable PNG file";
        return false;
    }
    png_init_io(png, file.f);
    png_read_info(png, info);
    // These transforms bring every input to 8-bit RGB: 16-bit samples cut to 8, alpha removed,
    // palette and grey expanded to three channels. png_read_update_info makes the row size reflect
    // them.
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    const int w = static_cast<int>(png_get_image_width(png, info));
    const int h = static_cast<int>(png_get_image_height(png, info));
    // Checks that the transforms gave exactly 3 bytes a pixel, the layout image.at expects, before
    // any row is read into it.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 3) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = path + ": unexpected PNG layout";
        return false;
    }
    image = RgbImage(w, h);
    for (int y = 0; y < h; ++y) png_read_row(png, image.at(0, y), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

RgbImage shrink(const RgbImage &image, int factor) {
    if (factor <= 1) return image;
    // Output size rounds down: a 641-pixel-wide image shrunk by 2 gives 320 columns, and the last
    // source column is not used.
    RgbImage out(image.width / factor, image.height / factor);
    const int n = factor * factor;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < factor; ++dy)
                    for (int dx = 0; dx < factor; ++dx) sum += image.at(x * factor + dx, y * factor + dy)[c];
                // Adding n / 2 rounds the mean to the nearest value: for factor 2, n is 4, and a
                // sum of 10 gives (10 + 2) / 4 = 3.
                out.at(x, y)[c] = static_cast<uint8_t>((sum + n / 2) / n);
            }
    return out;
}

} // namespace capture
