// The rehearsal's parts that need no display: its command line, the beat and
// bar grid, the cues and the capture's frames that jumps land on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Options.h"
#include "Timing.h"
#include "timeline/Schedule.h"

using namespace rehearse;
using namespace schedule;

namespace {

// Prepends the program name as argv[0] and passes pointers into the strings of `args`, a by-value
// copy that lives until the call returns; `o` is reset first so one Options can be reused, since
// each later parse checks only the fields it sets and leftovers would go unseen.
bool parse(std::vector<std::string> args, Options &o, std::string &error) {
    args.insert(args.begin(), "velmora-rehearse");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    o = Options();
    return parseOptions(static_cast<int>(argv.size()), argv.data(), o, error);
}

// Position of a beat, fractional beats included, through the timing code's own beatPosition, so
// the expected values below sit on the same grid.
int32_t beat(double b) { return beatPosition(b); }

} // namespace

TEST(RehearseOptions, ReadsPositionsInEveryForm) {
    Options o;
    std::string error;
    // 30.5 is read as seconds and stored as a rounded position, 30.5 × kBytesPerSecond.
    ASSERT_TRUE(parse({"--at", "30.5", "--paused", "--overlay", "--data", "d", "--dump", "out"}, o, error)) << error;
    EXPECT_TRUE(o.atGiven);
    EXPECT_EQ(o.at, std::lround(30.5 * kBytesPerSecond));
    EXPECT_TRUE(o.paused);
    EXPECT_TRUE(o.overlay);
    EXPECT_EQ(o.dataDir, "d");
    EXPECT_EQ(o.dumpDir, "out");
    // Without --loop the loop stays off.
    EXPECT_FALSE(o.loop);

    // The b-prefixed form must land exactly on the named schedule constants, so a change to either
    // the grid or the schedule shows up here.
    ASSERT_TRUE(parse({"--at", "b52"}, o, error)) << error;
    EXPECT_EQ(o.at, kLittleCowEnd);
    ASSERT_TRUE(parse({"--at", "b71.1"}, o, error)) << error;
    EXPECT_EQ(o.at, kDotsFrom);
    // A "cue" argument consumes the name after it; --loop takes a start and an end in any form,
    // here a cue and a b position, and flags may come in any order.
    ASSERT_TRUE(parse({"--loop", "cue", "title-from", "b60", "--at", "cue", "presents-from"}, o, error)) << error;
    EXPECT_TRUE(o.loop);
    EXPECT_EQ(o.loopStart, kTitleFrom);
    EXPECT_EQ(o.loopEnd, kTitleFadeOut);
    EXPECT_EQ(o.at, kPresentsFrom);
    // Zero, the show's very start, is accepted.
    ASSERT_TRUE(parse({"--at", "0"}, o, error)) << error;
    EXPECT_EQ(o.at, 0);
}

TEST(RehearseOptions, RefusesWhatIsNotAPositionInTheShow) {
    // Each entry fails for one reason: a flag missing its value, a negative, too large,
    // overflowing or non-numeric time, a unit suffix, a malformed or out-of-range b form, a
    // missing, unknown or partial cue name, a loop that is incomplete, reversed or empty, or an
    // unknown flag; logo-from is the last cue (see cueAfter below), so that loop runs backwards.
    const std::vector<std::vector<std::string>> bad = {
        {"--at"},           {"--at", "-1"},          {"--at", "111"},         {"--at", "1e400"},
        {"--at", "nan"},    {"--at", "12s"},         {"--at", "b"},           {"--at", "b-1"},
        {"--at", "b196"},   {"--at", "bx"},          {"--at", "cue"},         {"--at", "cue", "nosuch"},
        {"--at", "cue", "title"}, {"--loop", "10"},    {"--loop", "20", "10"},  {"--loop", "10", "10"},
        {"--loop", "cue", "logo-from", "cue", "title-from"}, {"--bogus"},              {"--data"},
    };
    for (const auto &args : bad) {
        Options o;
        std::string error;
        std::string line;
        // Only labels the failure messages with the arguments tried.
        for (const std::string &a : args) line += a + " ";
        EXPECT_FALSE(parse(args, o, error)) << line;
        // A refusal must also say why.
        EXPECT_FALSE(error.empty()) << line;
    }
}

TEST(RehearseTiming, JumpsLandOnTheCapturesFirstFrameAtOrAfterThePosition) {
    // Before the music starts every frame is at 0; it starts once frame 299
    // is presented, and a frame at 60 a second is 735 sample frames.
    EXPECT_EQ(framePosition(0), 0);
    // Each frame before kMusicStartFrame reads 0; the start frame is one 60 Hz frame in, 735
    // sample frames of 4 bytes, that is 2940.
    EXPECT_EQ(framePosition(kMusicStartFrame - 1), 0);
    EXPECT_EQ(framePosition(kMusicStartFrame), 735 * 4);
    EXPECT_EQ(frameAt(0), 0);
    // 2940 and 2941 straddle that first step: 2940 maps to kMusicStartFrame itself and 2941 to the
    // frame after, since framePosition(kMusicStartFrame) is exactly 2940.
    for (int32_t pos : {1, 2940, 2941, kTitleFrom, kLittleCowEnd, kTitleProductions, kShowEnd - 1}) {
        const long n = frameAt(pos);
        EXPECT_GE(framePosition(n), pos) << pos;
        // With the line above this pins n as the first frame at or after pos, not merely some
        // later frame.
        EXPECT_LT(framePosition(n - 1), pos) << pos;
    }
    // The last position shown is the last frame before the show's end.
    EXPECT_LT(lastPosition(), kShowEnd);
    EXPECT_GE(framePosition(frameAt(lastPosition()) + 1), kShowEnd);
}

TEST(RehearseTiming, BarsFollowTheScoresForm) {
    struct Case {
        double beat;
        int bar;
        double beatInBar;
        int length;
    };
    // {beat, bar, 1-based beat in the bar, bar length}. Bars are four beats from beat 0, so beat
    // 52 opens bar 52/4 + 1 = 14; bar 32 has two beats (124–125), bar 38 two (146–147), bar 45
    // three (172–174), and bar 46 is four again from 175. Fractions carry: beat 3.5 is 4.5 of bar
    // 1.
    const Case cases[] = {
        {0, 1, 1, 4},   {3.5, 1, 4.5, 4}, {52, 14, 1, 4}, {124, 32, 1, 2}, {125, 32, 2, 2},
        {126, 33, 1, 4}, {147, 38, 2, 2}, {148, 39, 1, 4}, {173.5, 45, 2.5, 3}, {175, 46, 1, 4},
    };
    for (const Case &c : cases) {
        const BarBeat b = barAt(beat(c.beat));
        EXPECT_EQ(b.bar, c.bar) << c.beat;
        EXPECT_NEAR(b.beatInBar, c.beatInBar, 1e-9) << c.beat;
        EXPECT_EQ(b.beatsInBar, c.length) << c.beat;
    }
    // Raw position 0, unlike beat(0), lies before the first beat.
    EXPECT_EQ(barAt(0).bar, 0); // the pickup before beat 0
}

TEST(RehearseTiming, BarAndBeatStepsMoveOnTheGrid) {
    // From position 0 the next bar line is beat 0. Bar 31 covers 120–123, so from 122 the next is
    // 124; bar 32 has two beats, so from 124 it is 126, and back from 175 crosses the three-beat
    // bar 45 to 172.
    EXPECT_EQ(nextBar(0), beat(0));
    EXPECT_EQ(nextBar(beat(122)), beat(124));
    EXPECT_EQ(nextBar(beat(124)), beat(126));
    EXPECT_EQ(previousBar(beat(126)), beat(124));
    EXPECT_EQ(previousBar(beat(125)), beat(124)); // back to the start of its own bar
    EXPECT_EQ(previousBar(beat(175)), beat(172));
    // Going back clamps at position 0 whether starting on beat 0 or before it.
    EXPECT_EQ(previousBar(beat(0)), 0);
    EXPECT_EQ(previousBar(0), 0);
    // From just past a beat nextBeat goes to the following beat and previousBeat back to the beat
    // just passed; from exactly on a beat previousBeat goes one further back.
    EXPECT_EQ(nextBeat(beat(52) + 1), beat(53));
    EXPECT_EQ(previousBeat(beat(52)), beat(51));
    EXPECT_EQ(previousBeat(beat(52) + 1), beat(52));
}

TEST(RehearseTiming, CuesAreTheSchedulesByTheirNames) {
    // One cue per entry of the schedule's kCues table.
    ASSERT_EQ(cues().size(), std::size(kCues));
    const rehearse::Cue *drop = findCue("little-cow-end");
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->pos, kLittleCowEnd);
    // The constant's own name finds the very same entry as the hyphenated name.
    EXPECT_EQ(findCue("kLittleCowEnd"), drop);
    ASSERT_NE(findCue("blue-star-from"), nullptr);
    EXPECT_EQ(findCue("blue-star-from")->pos, kBlueStarFrom);
    // No prefix matching: "little-cow" does not find "little-cow-end".
    EXPECT_EQ(findCue("little-cow"), nullptr);
    EXPECT_EQ(findCue("nosuch"), nullptr);
    EXPECT_EQ(cueAtOrBefore(kTitleFrom)->pos, kTitleFrom);
    // cueAtOrBefore includes its position and cueAfter excludes it; no cue sits at or before 0 and
    // none follows kLogoFrom.
    EXPECT_EQ(cueAtOrBefore(kTitleFrom - 1)->pos, kTunnelApproachFrom);
    EXPECT_EQ(cueAfter(kTitleFrom)->pos, kTitleSecondLetter);
    EXPECT_EQ(cueAtOrBefore(0), nullptr);
    EXPECT_EQ(cueAfter(kLogoFrom), nullptr);
}
