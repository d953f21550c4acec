#include "Schedule.h"

namespace capture {

Window windowAt(int32_t p) {
    if (p < 0) return Window::Silent;
    if (p < 3543248) return Window::Intro;
    if (p < 5243248) return Window::Title;
    if (p == 5243248) return Window::TitleGap;
    if (p < 12543248) return Window::TitleCow;
    if (p < 16043248) return Window::Cow;
    if (p < 16743248) return Window::Greetings;
    if (p < 18243248) return Window::BlueStars;
    if (p < 20543248) return Window::Logo;
    return Window::Silent;
}

const char *windowName(Window w) {
    static const char *const names[] = {"silent",    "intro", "title",     "title-gap", "title-cow",
                                        "cow",       "greetings", "blue-stars", "logo"};
    return names[static_cast<int>(w)];
}

const char *windowScenes(Window w) {
    static const char *const scenes[] = {
        "clear only",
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

}  // namespace capture
