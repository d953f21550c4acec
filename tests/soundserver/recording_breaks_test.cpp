// The recording follower: every kind of break is found where it is, with its
// length, on noise that no shift can match by chance.
#include <gtest/gtest.h>

#include <random>

#include "soundserver/RecordingBreaks.h"

namespace {

using Frames = std::vector<int16_t>; // interleaved stereo
using Kind = RecordingBreak::Kind;

// Seed 7 is fixed, so `music` and every slice of it come out the same on every run. Each frame
// holds two samples.
Frames noise(int64_t frames) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> sample(-12000, 12000);
    Frames out(size_t(frames) * 2);
    for (int16_t &s : out) s = static_cast<int16_t>(sample(random));
    return out;
}

// Takes frame indices and doubles them into sample offsets. For example, slice(music, 30000,
// 30700) copies samples 60000..61399.
Frames slice(const Frames &f, int64_t from, int64_t to) { return Frames(f.begin() + from * 2, f.begin() + to * 2); }

Frames join(std::initializer_list<Frames> parts) {
    Frames out;
    for (const Frames &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Frames of zero samples in both channels.
Frames silence(int64_t frames) { return Frames(size_t(frames) * 2, 0); }

const int64_t kFrames = 100000;
// 95000 frames. Every break is measured against this much of the music, so "the recording ends
// early" at 40000 expects 95000 - 40000 = 55000 frames not recorded.
const int64_t kCompared = kFrames - 5000; // what a recording that lost music still holds
const Frames music = noise(kFrames);

// One recording to compare against `music`, with the breaks expected in order.
struct Case {
    const char *name;
    Frames recording;
    std::vector<RecordingBreak> want;
};

TEST(RecordingBreaks, FindsEveryBreakWhereItIsAndHowLong) {
    Frames clicked = join({silence(3000), music});
    // Flips bit 0x4000 in the left-channel sample of music frames 30000..30019. The index is
    // offset by the 3000 frames of leading silence, and the factor 2 picks the left channel, so
    // the expected break is damaged at 30000 for 20 frames.
    for (int64_t i = 30000; i < 30020; ++i) clicked[size_t(3000 + i) * 2] ^= 0x4000;
    Frames quieter = join({silence(3000), music}); // a sample off by one is the server's rounding
    // Every third sample, across both channels, is rounded toward zero to even, so odd samples
    // move by one. This must report no break.
    for (size_t i = 0; i < quieter.size(); i += 3) quieter[i] = static_cast<int16_t>(quieter[i] / 2 * 2);
    const std::vector<Case> cases = {
        {"the same after leading silence", join({silence(3000), music}), {}},
        {"rounded by one", quieter, {}},
        {"silence inserted",
         join({silence(3000), slice(music, 0, 30000), silence(1000), slice(music, 30000, kFrames)}),
         {{Kind::silenceInserted, 30000, 1000}}},
        {"music missing",
         join({silence(3000), slice(music, 0, 30000), slice(music, 30700, kFrames)}),
         {{Kind::musicMissing, 30000, 700}}},
        {"a piece played twice",
         join({silence(3000), slice(music, 0, 30000), slice(music, 29500, 30000), slice(music, 30000, kFrames)}),
         {{Kind::repeatInserted, 30000, 500}}},
        {"other sound inserted",
         join({silence(3000), slice(music, 0, 30000), slice(music, 80000, 80400), slice(music, 30000, kFrames)}),
         {{Kind::soundInserted, 30000, 400}}},
        {"a click", clicked, {{Kind::damaged, 30000, 20}}},
        {"the recording ends early",
         join({silence(3000), slice(music, 0, 40000)}),
         {{Kind::notRecorded, 40000, kCompared - 40000}}},
        {"one of each way, in order",
         join({slice(music, 0, 20000), silence(4410), slice(music, 20000, 60000), slice(music, 62000, kFrames),
               silence(5000)}),
         {{Kind::silenceInserted, 20000, 4410}, {Kind::musicMissing, 60000, 2000}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingComparison got = compareRecording(music, c.recording, kCompared, 44100);
        EXPECT_FALSE(got.silent);
        // Asserted rather than expected, so the loop below never indexes past the breaks that were
        // found.
        ASSERT_EQ(got.breaks.size(), c.want.size());
        int64_t lost = 0;
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(got.breaks[i].kind, c.want[i].kind) << describe(got.breaks[i], 44100);
            EXPECT_EQ(got.breaks[i].musicFrame, c.want[i].musicFrame);
            EXPECT_EQ(got.breaks[i].frames, c.want[i].frames);
            const Kind k = c.want[i].kind;
            // Only kinds that lose music reduce the matched count; inserted sound adds recording
            // frames and takes no music away. For example, "music missing" expects 95000 - 700 =
            // 94300.
            if (k == Kind::damaged || k == Kind::notRecorded || k == Kind::musicMissing) lost += c.want[i].frames;
        }
        EXPECT_EQ(got.matched, kCompared - lost);
    }
}

TEST(RecordingBreaks, ASilentRecordingIsSaidToBe) {
    // Both an all-zero recording and an empty one must be flagged silent.
    EXPECT_TRUE(compareRecording(music, silence(kFrames), kFrames, 44100).silent);
    EXPECT_TRUE(compareRecording(music, {}, kFrames, 44100).silent);
}

TEST(RecordingBreaks, DescribesWhereWhatAndHowLong) {
    // 44100 * 59 + 8820 frames at 44100 a second is 59.2 s, and 22050 frames is 500.0 ms.
    EXPECT_EQ(describe({Kind::silenceInserted, 44100 * 59 + 8820, 22050}, 44100),
              "at 59.200 s of the music: 500.0 ms of silence inserted (the sink ran out of music)");
    EXPECT_EQ(describe({Kind::musicMissing, 441, 441}, 44100),
              "at 0.010 s of the music: 10.0 ms of the music missing (the recording lost it)");
}

// Two recordings side by side: a break both have is the sink's; one that
// only one has is that recorder's loss; a silent recording is no witness.
TEST(RecordingBreaks, ABreakCountsAsTheSinksOnlyWhereBothRecordingsHaveIt) {
    const Frames gap = join({silence(3000), slice(music, 0, 30000), silence(512), slice(music, 30000, kFrames)});
    // The gap sits at music frame 30000 and this loss at 60000, 30000 frames apart.
    const Frames lost = join({silence(3000), slice(music, 0, 60000), slice(music, 60700, kFrames)});
    const Frames intact = join({silence(3000), music});
    auto compare = [](const Frames &r) { return compareRecording(music, r, kCompared, 20000); };
    const RecordingComparison gapped = compare(gap), lossy = compare(lost), clean = compare(intact),
                              silent = compare(silence(kFrames));
    ASSERT_EQ(gapped.breaks.size(), 1u);
    ASSERT_EQ(lossy.breaks.size(), 1u);
    ASSERT_TRUE(silent.silent);
    // The breaks in this test lie either at the same frame or 30000 frames apart, far beyond 2205.
    const int64_t near = 2205;
    // A second comparison of the same recording stands in for another recording with the same gap.
    EXPECT_TRUE(playedBySink(gapped.breaks[0], compare(gap), near)) << "the same gap in both";
    EXPECT_FALSE(playedBySink(gapped.breaks[0], clean, near)) << "the other recording has the music";
    EXPECT_FALSE(playedBySink(gapped.breaks[0], lossy, near)) << "the other's loss is 30,000 frames away";
    EXPECT_FALSE(playedBySink(lossy.breaks[0], gapped, near));
    // The silent comparison offers no evidence against the loss, so it counts as the sink's.
    EXPECT_TRUE(playedBySink(lossy.breaks[0], silent, near)) << "no witness: it counts";
}

} // namespace
