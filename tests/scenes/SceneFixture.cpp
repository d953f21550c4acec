/*
 * Builds what every scene test shares: one playing audio stream made lazily per process, in-memory
 * TGA pictures, a pixel looked up by eye-space point, and SceneTest's setup and state checks.
 * SetUp brings up the GL context, the trig tables, a fresh working folder and the stream, in that
 * order; musicAt then seeks that same stream, so a scene reads whatever position was set last.
 */
#include "SceneFixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/bass.h"
#include "platform/virtual_time.h"
#include "shell/Helpers.h"

DWORD testStream() {
    // Both statics last for the process and `tried` is set before any work, so a failure is never
    // retried: later calls return 0 at once and each later SetUp fails its assertion.
    static DWORD stream = 0;
    static bool tried = false;
    if (tried) return stream;
    tried = true;
    platform::enableVirtualTime();
    if (!BASS_Init(-2, 44100, 0, nullptr)) {
        std::fprintf(stderr, "testStream: the silent device did not open\n");
        return 0;
    }
    // mkdtemp rewrites the X's in place, so `folder` then holds the created folder's real name.
    char folder[] = "/tmp/velmora-scenes-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("testStream: mkdtemp");
        return 0;
    }
    const std::string wav = std::string(folder) + "/tone.wav";
    const std::string mp3 = std::string(folder) + "/tone.mp3";
    // One second of a 440 Hz stereo 16-bit sine at 44100 Hz, then encoded to MP3; && skips lame
    // when sox fails, and a missing tool also gives a nonzero status.
    const std::string make =
        "sox -r 44100 -c 2 -n -b 16 -e signed-integer " + wav + " synth 1 sine 440 && lame --silent " + wav + " " + mp3;
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "testStream: could not make %s (sox and lame needed)\n", mp3.c_str());
        return 0;
    }
    stream = BASS_StreamCreateFile(0, mp3.c_str(), 0, 0, 0);
    // A stream that opens but will not play is dropped, so callers only ever get 0 or a playing
    // stream.
    if (stream == 0 || !BASS_StreamPlay(stream, 0, 0)) {
        std::fprintf(stderr, "testStream: %s does not play\n", mp3.c_str());
        stream = 0;
    }
    return stream;
}

Bytes solidTga(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return halvesTga(width, height, r, g, b, a, a);
}

Bytes halvesTga(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t leftAlpha, uint8_t rightAlpha) {
    Bytes rgba;
    // Casting before multiplying keeps width × height × 4 in size_t.
    rgba.reserve(static_cast<size_t>(width) * height * 4);
    // Row by row, one RGBA quad per pixel; columns below width / 2 take leftAlpha, so with width 5
    // columns 0–1 are left and 2–4 right.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) { rgba.insert(rgba.end(), {r, g, b, x < width / 2 ? leftAlpha : rightAlpha}); }
    return makeTgaFromRgb(width, height, 32, rgba);
}

Rgb pixelAtEye(const std::vector<uint8_t> &rgb, float x, float y, float z) {
    double wx = 0, wy = 0;
    eyeToWindow(x, y, z, wx, wy);
    // Truncation picks the window pixel containing the projected point.
    return pixelAt(rgb, static_cast<int>(wx), static_cast<int>(wy));
}

void clearTo(uint8_t grey) {
    glClearColor(grey / 255.0f, grey / 255.0f, grey / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Back to opaque black so later clears elsewhere are not grey.
    glClearColor(0, 0, 0, 1);
}

void SceneTest::SetUp() {
    GlTest::SetUp();
    buildTrigTables();
    dir = std::make_unique<ScopedWorkDir>();
    player.channel = testStream();
    ASSERT_NE(player.channel, 0u) << "no test stream";
}

void SceneTest::musicAt(int32_t p) {
    // Channel 0 is not a valid handle, so the position read fails with -1, which the scenes see as
    // a failed read.
    if (p < 0) {
        player.channel = 0;
        ASSERT_EQ(static_cast<int32_t>(BASS_ChannelGetPosition(player.channel)), -1);
        return;
    }
    // Reattached because an earlier negative call zeroed the channel.
    player.channel = testStream();
    ASSERT_TRUE(platform::setChannelPosition(player.channel, static_cast<DWORD>(p)));
    // Reading back proves the seek landed exactly on p.
    ASSERT_EQ(static_cast<int32_t>(BASS_ChannelGetPosition(player.channel)), p);
}

void SceneTest::pictures(const std::vector<ArchiveMember> &members) { ASSERT_TRUE(writeArchive("demo.taa", members)); }

void SceneTest::expectEndsWithBlendOff() {
    EXPECT_TRUE(isOn(GL_DEPTH_TEST));
    EXPECT_FALSE(isOn(GL_BLEND));
    EXPECT_EQ(intState(GL_BLEND_SRC), GL_ONE);
    EXPECT_EQ(intState(GL_BLEND_DST), GL_ZERO);
}
