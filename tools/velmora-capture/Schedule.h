// The show's schedule as the capture sees it: which scenes run at a music
// position (for the statistics and the frames index), and the position at
// which the show ends. The frame driver keeps the authoritative table; this
// copy only names the windows and is checked against rendered frames by the
// golden-frame test.
#pragma once

#include <cstdint>

namespace capture {

constexpr int32_t kBytesPerSecond = 176400;  // 44100 Hz, 16-bit stereo
constexpr int32_t kShowEndPos = 19543248;    // the frame driver exits at this position
constexpr int kMusicStartFrame = 300;        // the music starts after this many frames

// One distinct set of running scenes, in the order of the show.
enum class Window {
    Silent,        // negative position or past every window: only the clear
    Intro,         // little cow, stars
    Title,         // little cow, title sequence, stars
    TitleGap,      // exactly 5243248: title sequence and stars only
    TitleCow,      // title sequence, cow, stars
    Cow,           // cow, stars
    Greetings,     // cow, stars, greetings
    BlueStars,     // cow, stars, greetings, blue star cloud
    Logo,          // logo, stars, blue star cloud
    Count
};

Window windowAt(int32_t musicPos);
// Short name ("intro") and the scenes in it ("little cow + stars").
const char *windowName(Window w);
const char *windowScenes(Window w);

}  // namespace capture
