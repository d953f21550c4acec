/*
 * Draws storyboard sheets: each tile's frame is shrunk, copied into a grid cell and given a label
 * bar with text in a built-in bitmap font. tileLabel makes the text, and drawText renders it glyph
 * by glyph through glyphRows. makeStoryboard sizes the sheet from the first tile's frame and
 * places every tile.
 */
#include "Storyboard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ShowParts.h"

namespace capture {

namespace {

// 5 x 7 glyphs: seven rows, the five low bits of each row, bit 4 leftmost.
struct Glyph {
    char c;
    uint8_t rows[7];
};

const Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'s', {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}}, {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}},
    {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}}, {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}},
    {'u', {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D}}, {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}},
    {'c', {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E}},
};

// A linear search over the font; returns nullptr for a character it lacks, such as the space.
const uint8_t *glyphRows(char c) {
    for (const Glyph &g : kFont)
        if (g.c == c) return g.rows;
    return nullptr;
}

// The space in pixels between cells and around the edge of the sheet.
const int kGap = 4;

} // namespace

std::string tileLabel(int32_t musicPos) {
    char text[64];
    // A position below zero has no music time, so the label says so instead of showing a negative
    // time.
    if (musicPos < 0) std::snprintf(text, sizeof text, "no music");
    else
        std::snprintf(text, sizeof text, "%.2f s  %ld", static_cast<double>(musicPos) / kBytesPerSecond,
                      static_cast<long>(musicPos));
    return text;
}

void drawText(RgbImage &image, int x, int y, const std::string &text, int scale, const uint8_t colour[3]) {
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t *rows = glyphRows(text[i]);
        if (!rows) continue;
        // Each character takes 6 font pixels times scale: five for the glyph and one for spacing.
        // A missing glyph still takes its place, so a space keeps its width.
        const int left = x + static_cast<int>(i) * 6 * scale;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col) {
                // 0x10 >> col tests bit 4 for the leftmost column, down to bit 0 for the
                // rightmost.
                if (!(rows[row] & (0x10 >> col))) continue;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        const int px = left + col * scale + dx, py = y + row * scale + dy;
                        // Pixels outside the image are skipped, so text may run off the edge
                        // without harm.
                        if (px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
                        std::memcpy(image.at(px, py), colour, 3);
                    }
            }
    }
}

RgbImage makeStoryboard(const std::vector<StoryboardTile> &tiles, int columns) {
    if (tiles.empty()) return RgbImage(16, 16);
    // Frames 480 or more pixels wide are halved, so 640 x 480 gives 320 x 240 thumbnails. Every
    // tile is sized as the first one.
    const int factor = tiles[0].frame.width >= 480 ? 2 : 1;
    const int thumbW = tiles[0].frame.width / factor;
    const int thumbH = tiles[0].frame.height / factor;
    // Fewer tiles than columns narrows the grid: 3 tiles in 4 columns give 3 columns and 1 row.
    // Rows round up, so 5 tiles in 4 columns give 2 rows.
    const int cols = std::min<int>(columns, static_cast<int>(tiles.size()));
    const int rows = (static_cast<int>(tiles.size()) + cols - 1) / cols;
    // Labels are at most 18 characters of 6 font pixels.
    const int scale = thumbW >= 18 * 6 * 2 + 8 ? 2 : 1;
    const int labelHeight = 7 * scale + 8;
    const int cellW = thumbW + kGap, cellH = thumbH + labelHeight + kGap;
    // Example: 3 tiles of 320 x 240 at scale 2 give cells of 324 x 266 and a sheet of 976 x 270.
    RgbImage sheet(cols * cellW + kGap, rows * cellH + kGap);
    // Sets every byte to 24, a dark grey that shows in the gaps between cells.
    std::fill(sheet.pixels.begin(), sheet.pixels.end(), 24);
    const uint8_t labelBg[3] = {48, 48, 56}, white[3] = {235, 235, 235};
    for (size_t i = 0; i < tiles.size(); ++i) {
        const int x0 = kGap + static_cast<int>(i % cols) * cellW;
        const int y0 = kGap + static_cast<int>(i / cols) * cellH;
        const RgbImage thumb = shrink(tiles[i].frame, factor);
        for (int y = 0; y < thumbH && y < thumb.height; ++y)
            std::memcpy(sheet.at(x0, y0 + y), thumb.at(0, y), static_cast<size_t>(thumb.width) * 3);
        for (int y = 0; y < labelHeight; ++y)
            for (int x = 0; x < thumbW; ++x) std::memcpy(sheet.at(x0 + x, y0 + thumbH + y), labelBg, 3);
        drawText(sheet, x0 + 4, y0 + thumbH + 4, tileLabel(tiles[i].musicPos), scale, white);
    }
    return sheet;
}

} // namespace capture
