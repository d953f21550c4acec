// The storyboard: one contact sheet of labelled frames, tiles left to right,
// top to bottom, each a half-size frame above a label bar with the frame's
// music time and byte position, drawn with a small built-in 5 x 7 font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Png.h"

namespace capture {

struct StoryboardTile {
    RgbImage frame;   // full size; shrunk when the sheet is made
    int32_t musicPos; // the frame's music position in bytes
    long frameIndex;
};

// The label of a tile: music seconds and byte position, e.g.
// "12.50 s  2205000"; a negative position shows as "no music".
std::string tileLabel(int32_t musicPos);

// Draws `text` with its top-left corner at (x, y), each font pixel `scale`
// pixels wide; characters the font lacks draw as blanks.
void drawText(RgbImage &image, int x, int y, const std::string &text, int scale, const uint8_t colour[3]);

// Lays out the tiles in `columns` columns.
RgbImage makeStoryboard(const std::vector<StoryboardTile> &tiles, int columns);

} // namespace capture
