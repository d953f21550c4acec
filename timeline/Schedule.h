// The show's schedule: every music position that the frame driver, the title
// sequence and the scenes compare musicPos with, each named once here.
//
// Positions are bytes of the decoded music (signed 32-bit, kBytesPerSecond a
// second). The music is written to a fixed grid: beat n starts at byte
// 43,248 + 100,000 n (frame 10,812 + 25,000 n, 4 bytes a frame), so every
// cue but three lands on a beat or a half beat; the title's PRODUCTIONS,
// dots and presents come in a tenth of a beat late (52.6, 71.1, 89.1).
// Each comment gives the beat and the second (at 176,400 bytes a second).
//
// A name says what happens at its position; whether a bound is strict is
// the business of the code that compares with it. Where one position serves
// two roles, the second name is defined from the first.
//
// Header only, and nothing but constants: scenes, the timeline, tools and
// tests all read it. `kCues` lists the positions at which the picture turns
// (the cue sheet, the score's cue marks and the content tests follow it);
// `kShowParts` at the end is the one table of which scene runs when: the
// frame driver runs what it says, and the capture names and times the parts
// of the show after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace schedule {

constexpr int32_t kBytesPerSecond = 176400; // 44,100 Hz, 16-bit stereo
constexpr int32_t kFirstBeat = 43248;       // byte of beat 0 of the music's grid
constexpr int32_t kBytesPerBeat = 100000;   // 25,000 frames
constexpr int kMusicStartFrame = 300;       // the music starts once this frame is presented

// The frame driver's windows.
constexpr int32_t kLittleCowEnd = 5243248;   // beat 52,  29.724 s: the drop
constexpr int32_t kCowFrom = kLittleCowEnd;  //   the cow scene starts just after it
constexpr int32_t kTitleFrom = 3543248;      // beat 35,  20.086 s
constexpr int32_t kTitleEnd = 12543248;      // beat 125, 71.107 s
constexpr int32_t kGreetingsFrom = 16043248; // beat 160, 90.948 s
constexpr int32_t kBlueStarFrom = 16743248;  // beat 167, 94.916 s
constexpr int32_t kLogoFrom = 18243248;      // beat 182, 103.420 s
constexpr int32_t kCowEnd = kLogoFrom;       //   the cow and the greetings end as the logo comes
constexpr int32_t kGreetingsEnd = kLogoFrom;
constexpr int32_t kShowEnd = 19543248;  // beat 195, 110.789 s: the show exits
constexpr int32_t kStarsEnd = 20543248; // beat 205, 116.458 s: logo, stars and star cloud
                                        //   (never reached: the show exits before)

// The title sequence's windows, in order.
constexpr int32_t kTitleSecondLetter = 3943248; // beat 39,   22.354 s: A
constexpr int32_t kTitleThirdLetter = 4443248;  // beat 44,   25.188 s: A
constexpr int32_t kTitleLbrix = kLittleCowEnd;  // beat 52,   29.724 s: LBRI X
constexpr int32_t kTitleProductions = 5303248;  // beat 52.6, 30.064 s
constexpr int32_t kTitleFadeOut = 6043248;      // beat 60,   34.259 s
constexpr int32_t kDotsFrom = 7153248;          // beat 71.1, 40.551 s
constexpr int32_t kDotsSecondPair = 7593248;    // beat 75.5, 43.046 s
constexpr int32_t kDotsThirdPair = 8093248;     // beat 80.5, 45.880 s
constexpr int32_t kPresentsFrom = 8953248;      // beat 89.1, 50.755 s
constexpr int32_t kPresentsFadeOut = 9543248;   // beat 95,   54.100 s: the dots end

// The little cow's tunnel approaches between these.
constexpr int32_t kTunnelApproachFrom = 543248;  // beat 5,   3.080 s
constexpr int32_t kTunnelApproachEnd = 17243248; // beat 172, 97.751 s

// The cow scene's mask: it opens and closes twice, then the cow zooms out.
constexpr int32_t kMaskOpensFrom = 6093248;        // beat 60.5, 34.542 s
constexpr int32_t kMaskClosesFrom = 6943248;       // beat 69,   39.361 s
constexpr int32_t kMaskClosedAt = 7143248;         // beat 71,   40.495 s
constexpr int32_t kMaskOpensAgainFrom = 9643248;   // beat 96,   54.667 s
constexpr int32_t kMaskClosesAgainFrom = 10543248; // beat 105,  59.769 s
constexpr int32_t kMaskClosedAgainAt = 12043248;   // beat 120,  68.272 s
constexpr int32_t kCowZoomFrom = 12443248;         // beat 124,  70.540 s

// The star field turns round, then cruises.
constexpr int32_t kStarTurnFrom = 10793248;   // beat 107.5, 61.186 s
constexpr int32_t kStarCruiseFrom = 12793248; // beat 127.5, 72.524 s
constexpr int32_t kStarCruiseEnd = 14793248;  // beat 147.5, 83.862 s

// The right-hand greetings join the left ones.
constexpr int32_t kRightGreetingsFrom = 16343248; // beat 163, 92.649 s

// The star cloud spins.
constexpr int32_t kStarCloudSpinFrom = 17043248; // beat 170, 96.617 s
constexpr int32_t kStarCloudSpinEnd = kStarsEnd;

// The cues: every position above at which the picture turns, up to the end
// of the show, in rising order. `marked`: the music marks the turn, with a
// `cue` line at its beat in assets/score/kvor.score (a test holds the two
// together, and the content tests measure how each stands out). The dots come
// a tenth of a beat after the mask closes at beat 71, which carries their
// mark. The build writes this table out for scripts (schedule.tsv in the
// build folder: position, beat, second, kind, name, part).
struct Cue {
    int32_t position;
    const char *name; // the constant's name
    bool marked;
};
#define SCHEDULE_CUE(position, marked) \
    Cue { position, #position, marked }
constexpr Cue kCues[] = {
    SCHEDULE_CUE(kTunnelApproachFrom, true),
    SCHEDULE_CUE(kTitleFrom, true),
    SCHEDULE_CUE(kTitleSecondLetter, true),
    SCHEDULE_CUE(kTitleThirdLetter, true),
    SCHEDULE_CUE(kLittleCowEnd, true),
    SCHEDULE_CUE(kTitleProductions, true),
    SCHEDULE_CUE(kTitleFadeOut, true),
    SCHEDULE_CUE(kMaskOpensFrom, true),
    SCHEDULE_CUE(kMaskClosesFrom, true),
    SCHEDULE_CUE(kMaskClosedAt, true),
    SCHEDULE_CUE(kDotsFrom, false),
    SCHEDULE_CUE(kDotsSecondPair, true),
    SCHEDULE_CUE(kDotsThirdPair, true),
    SCHEDULE_CUE(kPresentsFrom, true),
    SCHEDULE_CUE(kPresentsFadeOut, true),
    SCHEDULE_CUE(kMaskOpensAgainFrom, true),
    SCHEDULE_CUE(kMaskClosesAgainFrom, true),
    SCHEDULE_CUE(kStarTurnFrom, true),
    SCHEDULE_CUE(kMaskClosedAgainAt, true),
    SCHEDULE_CUE(kCowZoomFrom, true),
    SCHEDULE_CUE(kTitleEnd, true),
    SCHEDULE_CUE(kStarCruiseFrom, true),
    SCHEDULE_CUE(kStarCruiseEnd, true),
    SCHEDULE_CUE(kGreetingsFrom, true),
    SCHEDULE_CUE(kRightGreetingsFrom, true),
    SCHEDULE_CUE(kBlueStarFrom, true),
    SCHEDULE_CUE(kStarCloudSpinFrom, true),
    SCHEDULE_CUE(kTunnelApproachEnd, true),
    SCHEDULE_CUE(kLogoFrom, true),
};
#undef SCHEDULE_CUE

// The beat of a position on the music's grid (fractional between beats).
constexpr double beatOf(int32_t position) { return (double)(position - kFirstBeat) / kBytesPerBeat; }

// The scenes the frame driver runs, in the order it runs them in a frame,
// and their names as the capture reports them.
enum class Scene { LittleCow, Title, Logo, Cow, Stars, Greetings, BlueStars, Count };
constexpr const char *kSceneNames[] = {"little cow", "title", "logo", "cow", "stars", "greetings", "blue stars"};
static_assert(std::size(kSceneNames) == static_cast<size_t>(Scene::Count), "one name a scene");

using SceneSet = unsigned; // one bit a Scene
constexpr SceneSet sceneBit(Scene scene) { return 1u << static_cast<unsigned>(scene); }
constexpr SceneSet kLittleCow = sceneBit(Scene::LittleCow), kTitle = sceneBit(Scene::Title),
                   kLogo = sceneBit(Scene::Logo), kCow = sceneBit(Scene::Cow), kStars = sceneBit(Scene::Stars),
                   kGreetings = sceneBit(Scene::Greetings), kBlueStars = sceneBit(Scene::BlueStars);

// The show's parts: from each part's position (inclusive) to the next one's,
// these scenes run. A negative position (no valid music channel) and every
// position from the last part on run none: only the clear. Each scene's
// window is the union of the parts that name it:
//   little cow   0 .. kLittleCowEnd          title       kTitleFrom .. kTitleEnd
//   logo         kLogoFrom .. kStarsEnd      cow         above kCowFrom .. kCowEnd
//   stars        0 .. kStarsEnd              greetings   kGreetingsFrom .. kGreetingsEnd
//   blue stars   kBlueStarFrom .. kStarsEnd
// (the title sequence's own windows lie inside its window). At exactly
// kCowFrom neither cow scene runs. The names are the capture's for the part.
struct ShowPart {
    int32_t from;
    const char *name;
    SceneSet scenes;
};
constexpr ShowPart kShowParts[] = {
    {0, "intro", kLittleCow | kStars},
    {kTitleFrom, "title", kLittleCow | kTitle | kStars},
    {kLittleCowEnd, "title-gap", kTitle | kStars},
    {kCowFrom + 1, "title-cow", kTitle | kCow | kStars},
    {kTitleEnd, "cow", kCow | kStars},
    {kGreetingsFrom, "greetings", kCow | kStars | kGreetings},
    {kBlueStarFrom, "blue-stars", kCow | kStars | kGreetings | kBlueStars},
    {kLogoFrom, "logo", kLogo | kStars | kBlueStars},
    {kStarsEnd, "silent", 0},
};
constexpr size_t kShowPartCount = std::size(kShowParts);

// The part that `musicPos` falls in: an index into kShowParts, or
// kShowPartCount - 1 (the last part, where nothing runs) before the first.
constexpr size_t partAt(int32_t musicPos) {
    if (musicPos < kShowParts[0].from) return kShowPartCount - 1;
    size_t part = 0;
    while (part + 1 < kShowPartCount && musicPos >= kShowParts[part + 1].from) ++part;
    return part;
}

// The scenes that run at `musicPos`.
constexpr SceneSet scenesAt(int32_t musicPos) { return kShowParts[partAt(musicPos)].scenes; }

namespace detail {
constexpr bool partsInOrder() {
    for (size_t i = 1; i < kShowPartCount; ++i)
        if (kShowParts[i].from <= kShowParts[i - 1].from) return false;
    return kShowParts[kShowPartCount - 1].scenes == 0;
}
// The frame driver draws the cow inside the star field's block (lighting off,
// before the fog), so the cow never runs without the stars.
constexpr bool cowWithStars() {
    for (const ShowPart &part : kShowParts)
        if ((part.scenes & kCow) && !(part.scenes & kStars)) return false;
    return true;
}
} // namespace detail
namespace detail {
constexpr bool cuesInOrder() {
    for (size_t i = 1; i < std::size(kCues); ++i)
        if (kCues[i].position <= kCues[i - 1].position) return false;
    return kCues[std::size(kCues) - 1].position < kShowEnd;
}
} // namespace detail
static_assert(detail::cuesInOrder(), "kCues: positions rising, all before the end of the show");
static_assert(detail::partsInOrder(), "kShowParts: positions rising, the last part runs nothing");
static_assert(detail::cowWithStars(), "kShowParts: the cow runs only with the stars");
static_assert(kShowEnd > kLogoFrom && kShowEnd < kStarsEnd, "the show ends inside the last part that runs scenes");

} // namespace schedule
