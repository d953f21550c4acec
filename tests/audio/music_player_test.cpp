// The music player's console texts, its extension rules and what it plays,
// on the silent device in virtual time.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "audio/MusicPlayer.h"
#include "platform/audio_fixtures.h"
#include "platform/virtual_time.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Flushes stdout first, so printf text still held in the C buffer reaches the capture before it is
// read.
std::string captured() {
    std::fflush(stdout);
    return GetCapturedStdout();
}

class MusicPlayerTest : public ::testing::Test {
protected:
    // Runs once per suite, before any SetUp, so every init in this suite opens the device in
    // virtual time.
    static void SetUpTestSuite() { platform::enableVirtualTime(); }
    // Each test starts from a freshly initialised player, and the capture it opens here is closed
    // by the captured() call on the next line.
    void SetUp() override {
        CaptureStdout();
        ASSERT_TRUE(player.init(0, 44100, 0.5f));
        EXPECT_EQ(captured(), "--Audio Init--\n")
            << "the default output fails in virtual time; the silent device opens";
    }
    // Stops and frees the device opened in SetUp, so each test's init is paired with one free.
    void TearDown() override {
        BASS_Stop();
        BASS_Free();
    }
    MusicPlayer player;
};

TEST_F(MusicPlayerTest, ListsTheSilentDeviceAndFillsTheInfoBlock) {
    CaptureStdout();
    player.listDevices();
    EXPECT_EQ(captured(), "Device 0: Silent (no sound output)\n");
    EXPECT_EQ(player.deviceInfo.size, 44u);
    EXPECT_EQ(player.deviceInfo.minrate, 44100u);
}

struct LoadCase {
    const char *name;
    bool result;
    int kind;
    const char *text; // %s: the file name; %h: the handle
};

// Each case fixes load's result, the kind it sets and its console text. Going by the texts, kind 3
// is an MP3 stream, 1 a WAV sample and 2 a module. A missing file still loads with OK. A rejected
// name returns false, prints only "Adding [...]..." without a newline, and touches neither kind
// nor channel.
TEST_F(MusicPlayerTest, ExtensionRulesAndTexts) {
    const std::string dir = fixtures::tempDir() + "/";
    const std::string mp3 = fixtures::makeMp3("song.mp3", 4410);
    const LoadCase cases[] = {
        {"song.mp3", true, 3, "Adding [%s]...(MP3 Stream)..OK!(%h)..\n"},
        {"missing.mp3", true, 3, "Adding [%s]...(MP3 Stream)..OK!(0)..\n"},
        {"missing.wav", true, 1, "Adding [%s]...(WAV Sample)..OK!..\n"},
        {"missing.it", true, 2, "Adding [%s]...(Module)..OK!..\n"},
        {"missing.xm", true, 2, "Adding [%s]...(Module)..OK!..\n"},
        {"missing.mod", true, 2, "Adding [%s]...(Module)..OK!..\n"},
        {"missing.mtm", true, 2, "Adding [%s]...(Module)..OK!..\n"},
        {"missing.s3m", true, 2, "Adding [%s]...(Module)..OK!..\n"},
        {"missing.mo3", true, 2, "Adding [%s]...(Module)..OK!..\n"},
        {"song.MP3", false, -1, "Adding [%s]..."},    // letter case counts
        {"my.song.mp3", false, -1, "Adding [%s]..."}, // from the first dot: ".song.mp3"
        {"song.ogg", false, -1, "Adding [%s]..."},
        {"song.mp3x", false, -1, "Adding [%s]..."},
    };
    for (const LoadCase &c : cases) {
        // Sentinels written before each load, so the "unchanged" checks below can tell whether
        // load wrote either field.
        player.kind = 7;
        player.channel = 99;
        // The path's folders hold no dot, so the first dot is the name's own.
        std::string name = (std::string(c.name) == "song.mp3" ? mp3 : "/nonexistent/" + std::string(c.name));
        CaptureStdout();
        bool result = player.load(name.c_str(), 0);
        std::string text = captured();
        std::string want = c.text;
        // %s becomes the full path passed to load, and %h becomes the channel load stored, read
        // after the call.
        want.replace(want.find("%s"), 2, name);
        if (want.find("%h") != std::string::npos)
            want.replace(want.find("%h"), 2, std::to_string(static_cast<int>(player.channel)));
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(text, want) << c.name;
        if (c.kind >= 0) {
            EXPECT_EQ(player.kind, c.kind) << c.name;
        } else {
            EXPECT_EQ(player.kind, 7) << c.name << ": unchanged";
            EXPECT_EQ(player.channel, 99u) << c.name << ": unchanged";
        }
        if (std::string(c.name) == "song.mp3") { EXPECT_GT(static_cast<int>(player.channel), 0); }
        // rfind with position 0 is a prefix test: it catches every "missing.*" case.
        if (std::string(c.name).rfind("missing", 0) == 0) {
            EXPECT_EQ(player.channel, 0u) << c.name << ": the failed load's handle is stored";
        }
    }
}

// A name with no dot fails differently from a bad extension: kind and channel are reset to 0
// rather than left alone, and play then reports that it can't play.
TEST_F(MusicPlayerTest, NameWithoutDotIsAnErrorAndCannotPlay) {
    player.kind = 3;
    player.channel = 5;
    CaptureStdout();
    EXPECT_FALSE(player.load("/nonexistent/kvor", 0));
    player.play();
    EXPECT_EQ(captured(), "Adding [/nonexistent/kvor]...ERROR (problem with extension)\nCan't play\n");
    EXPECT_EQ(player.kind, 0);
    EXPECT_EQ(player.channel, 0u);
}

TEST_F(MusicPlayerTest, PlaysAnMp3StreamFromItsStartAndItsPositionGrows) {
    std::string mp3 = fixtures::makeMp3("song.mp3", 4410); // 0.1 s: the stream loops
    CaptureStdout();
    ASSERT_TRUE(player.load(mp3.c_str(), 0));
    captured();
    EXPECT_EQ(BASS_ChannelGetPosition(player.channel), 0u);
    CaptureStdout();
    player.play();
    EXPECT_EQ(captured(), "Playing MP3 " + std::to_string(static_cast<int>(player.channel)) + "\n");
    platform::setVirtualTime(platform::virtualTime() + 1.0);
    // 176400 is 1 s at 44100 Hz times 4 bytes per frame. The position keeps growing past the 0.1 s
    // file because the stream loops.
    EXPECT_EQ(BASS_ChannelGetPosition(player.channel), 176400u);
}

// Modules and samples print nothing on play. After 0.5 s both read 88200, half of the 176400 of
// one second.
TEST_F(MusicPlayerTest, PlaysModulesAndSamplesWithoutText) {
    struct {
        std::string file;
        int kind;
    } pieces[] = {{fixtures::makeMod("tune.mod"), 2}, {fixtures::makeWav("clap.wav", 44100), 1}};
    for (auto &piece : pieces) {
        CaptureStdout();
        ASSERT_TRUE(player.load(piece.file.c_str(), 0));
        EXPECT_EQ(player.kind, piece.kind);
        captured();
        CaptureStdout();
        player.play();
        EXPECT_EQ(captured(), "");
        platform::setVirtualTime(platform::virtualTime() + 0.5);
        EXPECT_EQ(BASS_ChannelGetPosition(player.channel), 88200u) << piece.file;
    }
}

// Written as a plain test rather than the fixture, because this init's output is not checked. The
// player frees the device itself at the end.
TEST(MusicPlayerInit, MissingMusicLeavesANegativePosition) {
    // What the frame driver sees when kvor.mp3 is absent.
    platform::enableVirtualTime();
    MusicPlayer player;
    CaptureStdout();
    player.init(0, 44100, 0.5f);
    player.load("kvor-missing.mp3", 0);
    player.play();
    std::string text = captured();
    EXPECT_NE(text.find("OK!(0)..\nPlaying MP3 0\n"), std::string::npos) << text;
    // The failed load stored handle 0, and reading its position as a signed 32-bit value gives -1.
    EXPECT_EQ(static_cast<int32_t>(BASS_ChannelGetPosition(player.channel)), -1);
    BASS_Free();
}

} // namespace
