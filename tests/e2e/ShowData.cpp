#include "e2e/ShowData.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "support/TestArchive.h"

namespace {

struct Member {
    const char *name;
    int width, height;
};

// Every picture of the show. Pictures whose name gives no size are 32 x 32.
const Member kMembers[] = {
    {"t_128x128.tga", 128, 128},           {"a_128x128.tga", 128, 128},
    {"lbri_256x128.tga", 256, 128},        {"x_64x128.tga", 64, 128},
    {"produ_256x128.tga", 256, 128},       {"ctions_256x128.tga", 256, 128},
    {"dot_64x64.tga", 64, 64},             {"pres_256x64.tga", 256, 64},
    {"ents_256x64.tga", 256, 64},          {"little_cow_128x128.tga", 128, 128},
    {"star_orange_16x16.tga", 16, 16},     {"star_fun.tga", 32, 32},
    {"star_red.tga", 32, 32},              {"cow1_256x256.tga", 256, 256},
    {"left_xmas_greets_256x256.tga", 256, 256}, {"right_greets_256x256.tga", 256, 256},
    {"kvorbk_left_256x256.tga", 256, 256}, {"kvorbk_right_256x256.tga", 256, 256},
    {"kvor_left_256x256.tga", 256, 256},   {"kvor_right_256x256.tga", 256, 256},
    {"star_blue_16x16.tga", 16, 16},
};

bool isTitlePicture(int index) { return index <= 8; }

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
    const uint8_t r = (uint8_t)(90 + (index * 67) % 166), g = (uint8_t)(90 + (index * 131) % 166),
                  b = (uint8_t)(90 + (index * 29) % 166);
    Bytes rgba;
    rgba.reserve((size_t)width * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double dx = (x + 0.5) / width * 2 - 1, dy = (y + 0.5) / height * 2 - 1;
            const double d = std::sqrt(dx * dx + dy * dy);
            const uint8_t a = d >= 1 ? 0 : (uint8_t)(255 * (1 - d));
            rgba.push_back(r);
            rgba.push_back(g);
            rgba.push_back(b);
            rgba.push_back(a);
        }
    }
    return rgba;
}

}  // namespace

bool writeShowArchive(const std::string &dir, ShowPalette palette) {
    std::vector<ArchiveMember> members;
    int index = 0;
    for (const Member &m : kMembers) {
        Bytes rgba;
        if (palette == ShowPalette::Visible) {
            rgba = isTitlePicture(index) ? solid(m.width, m.height, 255, 255, 255, 255)
                                         : disc(m.width, m.height, index);
        } else if (isTitlePicture(index)) {
            rgba = solid(m.width, m.height, 255, 255, 255, 255);
        } else if (std::string(m.name) == "left_xmas_greets_256x256.tga") {
            rgba = solid(m.width, m.height, 0, 255, 0, 255);
        } else {
            rgba = solid(m.width, m.height, 0, 0, 0, 0);
        }
        ArchiveMember member;
        member.name = m.name;
        member.data = makeTgaFromRgb(m.width, m.height, 32, rgba);
        members.push_back(std::move(member));
        ++index;
    }
    return writeArchive(dir + "/demo.taa", members);
}

bool writeShowMusic(const std::string &dir, double seconds) {
    char command[1024];
    snprintf(command, sizeof command,
             "sox -V1 -r 44100 -c 2 -n -b 16 -e signed-integer -t wav - trim 0 %.3f 2>&1 | "
             "lame --quiet -b 32 - '%s/kvor.mp3' 2>&1",
             seconds, dir.c_str());
    if (system(command) != 0) {
        fprintf(stderr, "writeShowMusic: '%s' failed\n", command);
        return false;
    }
    return true;
}
