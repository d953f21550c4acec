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
// Exit status 0 on success, 1 with a message on stderr otherwise.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Picture {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<unsigned char> rgba;  // top row first
};

bool readPng(const char* path, Picture& picture, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    error = image.message;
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

bool writeTga(const char* path, const Picture& picture, bool withAlpha) {
  const int depth = withAlpha ? 32 : 24;
  unsigned char header[18] = {};
  header[2] = 2;  // uncompressed true colour
  header[12] = picture.width & 0xff;
  header[13] = picture.width >> 8;
  header[14] = picture.height & 0xff;
  header[15] = picture.height >> 8;
  header[16] = static_cast<unsigned char>(depth);
  header[17] = withAlpha ? 8 : 0;  // alpha bits; origin bottom-left
  std::vector<unsigned char> body;
  body.reserve(static_cast<size_t>(picture.width) * picture.height * (depth / 8));
  for (unsigned row = picture.height; row-- > 0;) {
    const unsigned char* p = &picture.rgba[static_cast<size_t>(row) * picture.width * 4];
    for (unsigned x = 0; x < picture.width; ++x, p += 4) {
      const bool clear = p[3] == 0;
      body.push_back(clear ? 0 : p[2]);
      body.push_back(clear ? 0 : p[1]);
      body.push_back(clear ? 0 : p[0]);
      if (withAlpha) body.push_back(p[3]);
    }
  }
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header &&
            std::fwrite(body.data(), 1, body.size(), f) == body.size();
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

int usage() {
  std::fprintf(stderr, "usage: tgaconv [--size WxH] [--rgb] in.png out.tga\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned wantWidth = 0, wantHeight = 0;
  bool withAlpha = true;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%ux%u", &wantWidth, &wantHeight) != 2) return usage();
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
  if (!readPng(files[0], picture, error)) {
    std::fprintf(stderr, "tgaconv: cannot read %s: %s\n", files[0], error.c_str());
    return 1;
  }
  if (wantWidth && (picture.width != wantWidth || picture.height != wantHeight)) {
    std::fprintf(stderr, "tgaconv: %s is %ux%u, expected %ux%u\n", files[0], picture.width,
                 picture.height, wantWidth, wantHeight);
    return 1;
  }
  if (picture.width > 65535 || picture.height > 65535) {
    std::fprintf(stderr, "tgaconv: %s is too large for TGA\n", files[0]);
    return 1;
  }
  if (!writeTga(files[1], picture, withAlpha)) {
    std::fprintf(stderr, "tgaconv: cannot write %s\n", files[1]);
    return 1;
  }
  return 0;
}
