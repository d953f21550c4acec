/*
 * Builds the show's test data. writeShowArchive turns each entry of showPictures() into a 32-bit
 * TGA of that picture's test size and stores them all in demo.taa. Each picture is a solid colour
 * or a fading disc, chosen by palette and by whether it is a title. writeShowMusic pipes silence
 * from sox through lame into kvor.mp3.
 */
#include "e2e/ShowData.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "support/ShowPictures.h"
#include "support/TestArchive.h"

namespace {

Bytes solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Bytes rgba;
    rgba.reserve((size_t)width * height * 4);
    for (int i = 0; i < width * height; ++i) {
        rgba.push_back(r);
        rgba.push_back(g);
        rgba.push_back(b);
        rgba.push_back(a);
    }
    return rgba;
}

// A disc of colour `index` whose alpha falls from 255 in the middle to 0 at
// the edge.
Bytes disc(int width, int height, int index) {
    // Each channel lies in 90..255 because the modulo gives 0..165; index 1 gives r=157, g=221,
    // b=119.
    const uint8_t r = (uint8_t)(90 + (index * 67) % 166), g = (uint8_t)(90 + (index * 131) % 166),
                  b = (uint8_t)(90 + (index * 29) % 166);
    Bytes rgba;
    rgba.reserve((size_t)width * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Maps pixel centres onto -1..1, so for width 4, x=0 gives -0.75 and d is the distance
            // from the centre in half-sides.
            const double dx = (x + 0.5) / width * 2 - 1, dy = (y + 0.5) / height * 2 - 1;
            const double d = std::sqrt(dx * dx + dy * dy);
            // Corners beyond the circle stay fully clear; d=0.5 gives alpha 127.
            const uint8_t a = d >= 1 ? 0 : (uint8_t)(255 * (1 - d));
            rgba.push_back(r);
            rgba.push_back(g);
            rgba.push_back(b);
            rgba.push_back(a);
        }
    }
    return rgba;
}

} // namespace

bool writeShowArchive(const std::string &dir, ShowPalette palette) {
    const std::vector<ShowPicture> &pictures = showPictures();
    // An empty picture list writes no archive.
    if (pictures.empty()) return false;
    std::vector<ArchiveMember> members;
    int index = 0;
    for (const ShowPicture &p : pictures) {
        const int w = p.testWidth(), h = p.testHeight();
        Bytes rgba;
        if (palette == ShowPalette::Visible) {
            // index also counts title pictures, so a disc's colour depends on its place in the
            // whole list.
            rgba = p.isTitle() ? solid(w, h, 255, 255, 255, 255) : disc(w, h, index);
        } else if (p.isTitle()) {
            rgba = solid(w, h, 255, 255, 255, 255);
        } else if (p.member == "left_xmas_greets_256x256.tga") {
            rgba = solid(w, h, 0, 255, 0, 255);
        } else {
            rgba = solid(w, h, 0, 0, 0, 0);
        }
        ArchiveMember member;
        member.name = p.member;
        member.data = makeTgaFromRgb(w, h, 32, rgba);
        members.push_back(std::move(member));
        ++index;
    }
    return writeArchive(dir + "/demo.taa", members);
}

bool writeShowMusic(const std::string &dir, double seconds) {
    char command[1024];
    // sox writes a WAV to standard output, trimmed to `seconds`; lame reads it from standard
    // input.
    snprintf(command, sizeof command,
             "sox -V1 -r 44100 -c 2 -n -b 16 -e signed-integer -t wav - trim 0 %.3f 2>&1 | "
             "lame --quiet -b 32 - '%s/kvor.mp3' 2>&1",
             seconds, dir.c_str());
    // Without pipefail, the pipeline's status is lame's alone.
    if (system(command) != 0) {
        fprintf(stderr, "writeShowMusic: '%s' failed\n", command);
        return false;
    }
    return true;
}
