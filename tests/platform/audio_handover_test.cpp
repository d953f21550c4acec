// Giving up a sounding device: when (the rule the pulse and WASAPI outputs
// share, platform/output_progress.h) and from where the next device goes on
// (Mixer::rewindToHeard).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/output_progress.h"

namespace {

using platform::detail::audioClock;
using platform::detail::mixer;
using platform::detail::ProgressJudge;

constexpr int kRate = 44100;

// The share of real time a device takes, fed every 0.25 s for `seconds`:
// whether it is given up, and when.
struct Verdict {
    bool gone = false;
    double at = 0;
};

Verdict judge(double seconds, double (*takenBy)(double t)) {
    ProgressJudge j;
    j.restart(0, 0);
    for (double t = 0.25; t <= seconds + 1e-9; t += 0.25)
        if (j.gone(t, static_cast<int64_t>(takenBy(t) * kRate), kRate)) return {true, t};
    return {};
}

TEST(ProgressJudge, GivesUpADeviceThatStandsStillOrCrawlsAndKeepsOneThatCatchesUp) {
    struct Case {
        const char *what;
        double (*takenBy)(double t); // seconds of music taken by time t
        bool gone;
        double by; // given up by then at the latest
    };
    const Case cases[] = {
        {"plays in real time", [](double t) { return t; }, false, 0},
        {"stands still from the start", [](double) { return 0.0; }, true, 3.0},
        {"stands still after 5 s", [](double t) { return t < 5 ? t : 5.0; }, true, 7.5},
        {"crawls at 0.17 of real time", [](double t) { return 0.17 * t; }, true, 3.0},
        {"crawls at 0.3 of real time", [](double t) { return 0.3 * t; }, true, 3.0},
        // A starved server: nothing for 1.4 s, then the backlog at once.
        {"starved for 1.4 s every 3 s", [](double t) { return t - (t - 3 * int(t / 3) < 1.4 ? t - 3 * int(t / 3) : 0); },
         false, 0},
        {"at 0.4 of real time", [](double t) { return 0.4 * t; }, false, 0},
    };
    for (const Case &c : cases) {
        const Verdict v = judge(20, c.takenBy);
        EXPECT_EQ(v.gone, c.gone) << c.what << " (given up at " << v.at << " s)";
        if (c.gone) {
            EXPECT_LE(v.at, c.by + 1e-9) << c.what;
        }
    }
}

TEST(ProgressJudge, PausedTimeDoesNotCount) {
    ProgressJudge j;
    j.restart(0, 0);
    for (double t = 0.25; t <= 10; t += 0.25) j.restart(t, 0); // paused: nothing taken, nothing judged
    EXPECT_FALSE(j.gone(10.25, 0, kRate)) << "judged only three seconds after the pause";
    EXPECT_TRUE(j.gone(13.25, 0, kRate));
}

// A sample whose frame f holds the value f in both channels (f below 32768).
std::shared_ptr<const platform::detail::SampleData> ramp(int frames) {
    auto data = std::make_shared<platform::detail::SampleData>();
    for (int f = 0; f < frames; ++f) data->frames.insert(data->frames.end(), {int16_t(f), int16_t(f)});
    return data;
}

class Handover : public ::testing::Test {
protected:
    void SetUp() override { mixer().reset(kRate); }
    void TearDown() override { mixer().clear(); }
    // Mixes `frames` for a device that will play them from `heardAt`; the first value.
    int mix(int frames, double heardAt) {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        mixer().mix(out.data(), frames, heardAt);
        return out[0];
    }
};

TEST_F(Handover, TheNextDeviceGoesOnFromTheMusicHeardNotFromWhatWasMixed) {
    DWORD sample = mixer().addSample(ramp(30000), 1);
    DWORD playback = mixer().playSample(sample);
    const double now = audioClock();
    mix(4410, now - 0.05);  // 0.1 s, half of it heard
    mix(13230, now + 0.05); // 0.3 s held by the device, none of it heard yet
    const DWORD heard = mixer().position(playback);
    EXPECT_GE(heard / 4, 2205u) << "0.05 s heard, and more as the clock goes on";
    EXPECT_LT(heard / 4, 4410u) << "but nothing of what the device held";
    mixer().rewindToHeard();
    const DWORD after = mixer().position(playback);
    EXPECT_GE(after, heard) << "never backwards";
    EXPECT_LT(after / 4, 4410u) << "and not past what was heard";
    const int next = mix(441, platform::detail::kHeardAtOnce);
    EXPECT_EQ(next, static_cast<int>(after / 4)) << "the next device's first frame is the first not heard";
}

TEST_F(Handover, AChannelThatEndedInWhatWasNotHeardPlaysToItsEnd) {
    DWORD sample = mixer().addSample(ramp(1000), 1);
    DWORD playback = mixer().playSample(sample);
    mix(2000, audioClock() + 10); // the whole sample mixed, none of it heard
    EXPECT_EQ(mixer().position(playback), 0u);
    mixer().rewindToHeard();
    EXPECT_TRUE(mixer().playing(playback));
    EXPECT_EQ(mix(500, platform::detail::kHeardAtOnce), 0) << "from its first frame again";
    EXPECT_EQ(mixer().position(playback), 500u * 4);
}

} // namespace
