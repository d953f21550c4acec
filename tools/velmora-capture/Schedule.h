// The show's schedule as the capture sees it: which scenes run at a music
// position (for the statistics and the frames index). The positions, the end
// of the show and the frame that starts the music are the show's own
// (timeline/Schedule.h); the golden-frame test checks these names against
// rendered frames.
#pragma once

#include <cstdint>

#include "timeline/Schedule.h"

namespace capture {

using schedule::kBytesPerSecond;
using schedule::kMusicStartFrame;
using schedule::kShowEnd;

// One distinct set of running scenes, in the order of the show.
enum class Window {
    Silent,    // negative position or past every window: only the clear
    Intro,     // little cow, stars
    Title,     // little cow, title sequence, stars
    TitleGap,  // exactly kCowFrom: title sequence and stars only
    TitleCow,  // title sequence, cow, stars
    Cow,       // cow, stars
    Greetings, // cow, stars, greetings
    BlueStars, // cow, stars, greetings, blue star cloud
    Logo,      // logo, stars, blue star cloud
    Count
};

Window windowAt(int32_t musicPos);
// Short name ("intro") and the scenes in it ("little cow + stars").
const char *windowName(Window w);
const char *windowScenes(Window w);

} // namespace capture
