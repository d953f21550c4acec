/*
 * Maps a music byte position to the Window enum and gives each window a short name and a list of
 * its scenes. windowAt tests the bounds from timeline/Schedule.h in ascending order, and the
 * static_asserts below check that order at compile time.
 */
#include "Schedule.h"

namespace capture {

// The frame driver's windows (timeline/Schedule.h) cut the music into these
// stretches; each bound is where a scene starts or stops. They follow each
// other in this order, and the cow and the greetings end where the logo starts.
static_assert(schedule::kTitleFrom < schedule::kLittleCowEnd && schedule::kLittleCowEnd < schedule::kTitleEnd &&
                  schedule::kTitleEnd < schedule::kGreetingsFrom &&
                  schedule::kGreetingsFrom < schedule::kBlueStarFrom && schedule::kBlueStarFrom < schedule::kLogoFrom &&
                  schedule::kLogoFrom < schedule::kStarsEnd,
              "windowAt assumes the windows in this order");
// Because the cow and the greetings both end at kLogoFrom, every position from kBlueStarFrom up to
// kLogoFrom is BlueStars, with no extra case needed.
static_assert(schedule::kCowEnd == schedule::kLogoFrom && schedule::kGreetingsEnd == schedule::kLogoFrom,
              "windowAt has no stretch between the cow's end and the logo");

Window windowAt(int32_t p) {
    using namespace schedule;
    if (p < 0) return Window::Silent;
    if (p < kTitleFrom) return Window::Intro;
    if (p < kLittleCowEnd) return Window::Title;
    // Only the single position equal to kCowFrom reaches TitleGap, and only when it is not below
    // kLittleCowEnd; the positions around it fall through to TitleCow.
    if (p == kCowFrom) return Window::TitleGap;
    if (p < kTitleEnd) return Window::TitleCow;
    if (p < kGreetingsFrom) return Window::Cow;
    if (p < kBlueStarFrom) return Window::Greetings;
    if (p < kLogoFrom) return Window::BlueStars;
    if (p < kStarsEnd) return Window::Logo;
    return Window::Silent;
}

const char *windowName(Window w) {
    // One entry for each Window value before Count, in enum order, because the enum value is the
    // index.
    static const char *const names[] = {"silent", "intro",     "title",      "title-gap", "title-cow",
                                        "cow",    "greetings", "blue-stars", "logo"};
    return names[static_cast<int>(w)];
}

const char *windowScenes(Window w) {
    // Indexed the same way as names, so the entries must stay in Window order.
    static const char *const scenes[] = {"clear only",
                                         "little cow + stars",
                                         "little cow + title + stars",
                                         "title + stars",
                                         "title + cow + stars",
                                         "cow + stars",
                                         "cow + stars + greetings",
                                         "cow + stars + greetings + blue stars",
                                         "logo + stars + blue stars"};
    return scenes[static_cast<int>(w)];
}

} // namespace capture
