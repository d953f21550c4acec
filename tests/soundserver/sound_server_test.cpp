// The audio stand-in on a real sound server (tests/soundserver/
// with-sound-server.sh starts one with two null sinks): the device list, the
// chosen sink, the position against what the sink plays, and the faults: the
// server going away, the sink suspended, no server at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/MusicPlayer.h"
#include "platform/audio_fixtures.h"
#include "platform/audio_mixer.h"
#include "platform/bass.h"
#include "soundserver/MonitorRecorder.h"

namespace {

using platform::detail::audioClock;

constexpr int kRate = 44100;
constexpr int kLoud = 10000;

using Reading = PositionReading;

std::string makeClicks(double seconds) {
    const std::string path = fixtures::tempDir() + "/clicks.wav";
    EXPECT_TRUE(writeClicks(path, seconds));
    return path;
}

void expectMonotonicWholeFrames(const std::vector<Reading> &r) {
    for (size_t i = 1; i < r.size(); ++i) {
        ASSERT_GE(r[i].position, r[i - 1].position) << "backwards at reading " << i;
        ASSERT_EQ(r[i].position % 4, 0u);
    }
}

// Bytes a second between the readings `from` seconds after the first and the last.
double rate(const std::vector<Reading> &r, double from = 0) {
    size_t i = 0;
    while (i + 1 < r.size() && r[i].at < r.front().at + from) ++i;
    return (double(r.back().position) - double(r[i].position)) / (r.back().at - r[i].at);
}

bool serverPids(std::vector<pid_t> &pids) {
    const char *file = std::getenv("VELMORA_SERVER_PIDS");
    std::ifstream in(file ? file : "");
    for (pid_t pid; in >> pid;) pids.push_back(pid);
    return !pids.empty();
}

class SoundServer : public ::testing::Test {
protected:
    void TearDown() override { BASS_Free(); }
    // Starts the library on `device` and plays the clicks; the playback handle.
    DWORD playClicks(int device, double seconds) {
        EXPECT_NE(BASS_Init(device, kRate, 0, nullptr), 0);
        HSAMPLE clicks = BASS_SampleLoad(0, makeClicks(seconds).c_str(), 0, 0, 1, 0);
        EXPECT_NE(clicks, 0u);
        return BASS_SamplePlay(clicks);
    }
};

TEST_F(SoundServer, ListsTheSinksByDescriptionAndPlaysOnTheChosenOne) {
    char *text = nullptr;
    ASSERT_NE(BASS_GetDeviceDescription(1, &text), 0);
    EXPECT_STREQ(text, "Velmora Test Sink");
    ASSERT_NE(BASS_GetDeviceDescription(2, &text), 0);
    EXPECT_STREQ(text, "Velmora Second Sink");

    struct Case {
        int device;
        const char *heard, *silent;
    };
    for (Case c : {Case{2, "velmora_second", "velmora_test"}, Case{-1, "velmora_test", "velmora_second"}}) {
        MonitorRecorder heard, silent;
        std::string error;
        ASSERT_TRUE(heard.start(c.heard, error)) << error;
        ASSERT_TRUE(silent.start(c.silent, error)) << error;
        playClicks(c.device, 1.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        EXPECT_GE(heard.firstLoud(0, kLoud), 0) << "device " << c.device << " plays on " << c.heard;
        EXPECT_LT(silent.firstLoud(0, 1), 0) << "and not on " << c.silent;
        BASS_Free();
    }
}

// The player's account of a run: the pulse output's line at BASS_Free (with
// VELMORA_AUDIO_STATS=1): how far ahead it held the music, the longest wait
// between the server's requests, its longest mix, its underruns.
struct PlayerAccount {
    double heldMs = -1, leastMs = -1, betweenMs = -1, mixMs = -1;
    int underruns = -1;
    std::string line;
};

PlayerAccount freeAndAccount() {
    testing::internal::CaptureStderr();
    BASS_Free();
    PlayerAccount a;
    a.line = testing::internal::GetCapturedStderr();
    const size_t at = a.line.find("pulse: the server held");
    if (at != std::string::npos)
        std::sscanf(a.line.c_str() + at,
                    "pulse: the server held %lf ms ahead, at least %lf ms; at most %lf ms between its requests; "
                    "the longest mix took %lf ms; %d underruns",
                    &a.heldMs, &a.leastMs, &a.betweenMs, &a.mixMs, &a.underruns);
    return a;
}

// Which side to blame when the sound or the position is off, by the player's
// account: the player if a mix took a good part of what it held ready; the
// server if it went longer without asking than the player held (it ran out
// though music was ready); else the server's timing or its sink (the player
// answered every request at once and never ran low).
std::string blame(const PlayerAccount &a) {
    char text[300];
    if (a.underruns < 0) return "no account from the player: " + a.line;
    if (a.mixMs > a.leastMs / 2)
        std::snprintf(text, sizeof text, "the player: a mix took %.1f ms with %.0f ms held ready", a.mixMs, a.leastMs);
    else if (a.underruns > 0 || a.betweenMs > a.leastMs)
        std::snprintf(text, sizeof text,
                      "the sound server: it asked for no music for %.0f ms while the player held %.0f ms ready "
                      "(%d underruns; mixes took at most %.1f ms)",
                      a.betweenMs, a.leastMs, a.underruns, a.mixMs);
    else
        std::snprintf(text, sizeof text,
                      "the sound server's timing or its sink: the player held at least %.0f ms ready and mixed every "
                      "request within %.1f ms, %.0f ms apart at most, no underrun",
                      a.leastMs, a.mixMs, a.betweenMs);
    return text;
}

// The position read at any moment is the music the sink plays then. The
// player's account names the side when it is not.
TEST_F(SoundServer, PositionIsWhatTheSinkPlays) {
    setenv("VELMORA_AUDIO_STATS", "1", 1);
    MonitorRecorder monitor;
    std::string error;
    ASSERT_TRUE(monitor.start("velmora_test", error)) << error;
    DWORD playback = playClicks(-1, 5.5);
    std::vector<Reading> r = readPositions(playback, 5.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the last clicks reach the monitor
    const PlayerAccount account = freeAndAccount();
    unsetenv("VELMORA_AUDIO_STATS");
    std::printf("position rate %.0f bytes a second; %s", rate(r, 0.5), account.line.c_str());
    expectMonotonicWholeFrames(r);
    EXPECT_NEAR(rate(r, 0.5), 176400.0, 176400.0 * 0.005) << "to blame: " << blame(account);

    std::vector<double> lags = clickLags(r, monitor);
    ASSERT_GE(lags.size(), 15u) << "clicks heard; to blame: " << blame(account);
    std::vector<double> sorted = lags;
    std::sort(sorted.begin(), sorted.end());
    std::printf("lag of the sound behind the position: median %.1f ms, %.1f .. %.1f ms over %zu clicks\n",
                sorted[sorted.size() / 2] * 1e3, sorted.front() * 1e3, sorted.back() * 1e3, sorted.size());
    // Within 10 ms; a click or two may read late when the machine is loaded
    // far beyond its cores (measured: up to 13 ms once in 30 at a load of 20).
    EXPECT_LE(std::abs(sorted[sorted.size() / 2]), 0.005) << "to blame: " << blame(account);
    const auto within = std::count_if(lags.begin(), lags.end(), [](double lag) { return std::abs(lag) <= 0.010; });
    EXPECT_GE(within * 10, static_cast<long>(lags.size()) * 9) << "clicks within 10 ms; to blame: " << blame(account);
}

TEST_F(SoundServer, TheShowGoesOnWhenTheServerGoesAway) {
    std::vector<pid_t> pids;
    ASSERT_TRUE(serverPids(pids)) << "VELMORA_SERVER_PIDS";
    DWORD playback = playClicks(-1, 10.0);
    readPositions(playback, 1.0);
    for (pid_t pid : pids) kill(pid, SIGKILL);
    double slowest = 0;
    std::vector<Reading> r = readPositions(playback, 2.5, &slowest);
    expectMonotonicWholeFrames(r);
    EXPECT_LT(slowest, 0.1) << "no read hangs";
    EXPECT_NEAR(rate(r, 1.0), 176400.0, 176400.0 * 0.05) << "in real time after the hand-over";
    const double before = audioClock();
    BASS_Stop(); // what Escape does
    BASS_Free();
    EXPECT_LT(audioClock() - before, 0.1) << "Escape ends at once";
}

// PulseAudio stalls the streams of a suspended sink; PipeWire suspends a sink
// in use only for a moment (it drops the recordings of its monitor). Either
// way no read may hang, the position never goes back, and the music goes on.
// The player's account names the side when it does not go on in time.
TEST_F(SoundServer, TheMusicGoesOnAfterTheSinkIsSuspendedAndResumed) {
    setenv("VELMORA_AUDIO_STATS", "1", 1);
    DWORD playback = playClicks(-1, 10.0);
    readPositions(playback, 1.0);
    ASSERT_EQ(std::system("pactl suspend-sink velmora_test 1"), 0);
    double slowest = 0;
    std::vector<Reading> suspended = readPositions(playback, 1.0, &slowest);
    EXPECT_LT(slowest, 0.1);
    ASSERT_EQ(std::system("pactl suspend-sink velmora_test 0"), 0);
    MonitorRecorder monitor;
    std::string error;
    ASSERT_TRUE(monitor.start("velmora_test", error)) << error;
    std::vector<Reading> resumed = readPositions(playback, 2.0, &slowest);
    EXPECT_LT(slowest, 0.1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the last clicks reach the monitor
    const PlayerAccount account = freeAndAccount();
    unsetenv("VELMORA_AUDIO_STATS");
    std::printf("%s", account.line.c_str());
    expectMonotonicWholeFrames(suspended);
    expectMonotonicWholeFrames(resumed);
    EXPECT_GE(resumed.front().position, suspended.back().position);
    std::printf("while suspended the position grew by %.0f ms in 1 s\n",
                (suspended.back().position - suspended.front().position) / 176.4);
    EXPECT_NEAR(rate(resumed, 0.5), 176400.0, 176400.0 * 0.05)
        << "going on after the resume; to blame: " << blame(account);
    EXPECT_GE(monitor.firstLoud(0, kLoud), 0) << "heard again; to blame: " << blame(account);
}

// Run with no server (an empty runtime folder): the music player falls back
// at once, and the music advances in real time.
TEST(NoSoundServer, TheMusicPlayerFallsBackAtOnce) {
    MusicPlayer player;
    const double before = audioClock();
    ASSERT_TRUE(player.init(0, kRate, 0.5f));
    EXPECT_LT(audioClock() - before, 1.0);
    ASSERT_TRUE(player.load(makeClicks(3.0).c_str(), 0));
    player.play();
    std::vector<Reading> r = readPositions(player.channel, 1.0);
    EXPECT_NEAR(rate(r, 0.2), 176400.0, 176400.0 * 0.05);
    BASS_Free();
}

// A sound server that accepts the connection and never answers (a stopped
// one): every output gives up within about a second, start-up ends on the
// silent device with one line, and the music advances in real time. Run in
// a process of its own (the SDL output is given up for the process).
TEST(MuteSoundServer, StartUpGivesUpAndPlaysOnTheSilentDevice) {
    const std::string dir = fixtures::tempDir();
    ASSERT_EQ(std::system(("mkdir -p " + dir + "/pulse").c_str()), 0);
    const std::string socketPath = dir + "/pulse/native";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 16), 0); // the kernel completes connections; nothing is ever read or sent
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + socketPath).c_str(), 1);

    testing::internal::CaptureStderr();
    MusicPlayer player;
    const double before = audioClock();
    ASSERT_TRUE(player.init(0, kRate, 0.5f));
    player.listDevices();
    const double startUp = audioClock() - before;
    char *text = nullptr;
    EXPECT_EQ(BASS_GetDeviceDescription(1, &text), 0) << "no sounding device listed";
    const double listedAgain = audioClock() - before - startUp;
    ASSERT_TRUE(player.load(makeClicks(3.0).c_str(), 0));
    player.play();
    std::vector<Reading> r = readPositions(player.channel, 1.0);
    const std::string errors = testing::internal::GetCapturedStderr();
    std::printf("start-up took %.2f s; a second listing %.3f s; its lines:\n%s", startUp, listedAgain,
                errors.c_str());
    // A second for the pulse output, with time to spare: SDL leaves that
    // server to it (SDL's PulseAudio driver waited another second).
    EXPECT_LT(startUp, 1.8);
    EXPECT_LT(listedAgain, 0.1) << "an output that did not answer is not asked again";
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find("did not answer"), std::string::npos) << errors;
    EXPECT_NEAR(rate(r, 0.2), 176400.0, 176400.0 * 0.05);
    BASS_Free();
    close(listener);
}

} // namespace
