// The audio stand-in in virtual time: exact positions, decoding of every kind,
// ends and loops, seeking, VELMORA_START_AT, stop and free.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio_fixtures.h"
#include "platform/bass.h"
#include "platform/virtual_time.h"

namespace {

// The position every call reports for a handle it does not know: all bits set, as a DWORD.
constexpr DWORD kInvalid = static_cast<DWORD>(-1);
// The play flag that makes a stream start again from its data when it runs out.
constexpr DWORD kLoop = 4;

// Interleaved stereo, two values a frame; SetUp empties it, and a test clears it again when it
// wants only what comes later.
std::vector<int16_t> heard; // everything the device mixed since the last clear

// Each frame is two interleaved 16-bit values, so `frames` frames append `frames * 2` values; the
// user pointer goes unused.
void listen(const int16_t *samples, int frames, void *) { heard.insert(heard.end(), samples, samples + frames * 2); }

// Moves the virtual clock forward; positions and the audio handed to `listen` advance only through
// this.
void advance(double seconds) { platform::setVirtualTime(platform::virtualTime() + seconds); }

class VirtualAudio : public ::testing::Test {
protected:
    // Runs once for the suite, so virtual time is on before any BASS_Init, which is what makes the
    // real device refuse in SetUp.
    static void SetUpTestSuite() {
        platform::enableVirtualTime();
        platform::setAudioTap(listen, nullptr);
    }
    void SetUp() override {
        // Cleared first so that a start offset left by another test cannot shift the positions
        // read here.
        unsetenv("VELMORA_START_AT");
        // Device -1 must fail in virtual time, while -2, the silent device, must start.
        ASSERT_EQ(BASS_Init(-1, 44100, 0, nullptr), 0) << "no real output in virtual time";
        ASSERT_NE(BASS_Init(-2, 44100, 0, nullptr), 0);
        heard.clear();
    }
    void TearDown() override {
        unsetenv("VELMORA_START_AT");
        // Freeing here lets the next SetUp start the device again; BASS_Init returns 0 while a
        // device is already started.
        BASS_Free();
    }
};

TEST_F(VirtualAudio, PositionIsZeroBeforePlayAndMinusOneForInvalidHandles) {
    std::string mp3 = fixtures::makeMp3("short.mp3", 44100);
    HSTREAM stream = BASS_StreamCreateFile(0, mp3.c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u);
    advance(0.5);
    // Half a second has passed, but a stream that was never played stays at 0.
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 0u);

    std::string notMp3 = fixtures::writeFile("text.mp3", std::vector<uint8_t>(1000, 'x'));
    HSTREAM missing = BASS_StreamCreateFile(0, "/nonexistent/kvor.mp3", 0, 0, 0);
    HSTREAM garbage = BASS_StreamCreateFile(0, notMp3.c_str(), 0, 0, 0);
    HMUSIC noModule = BASS_MusicLoad(0, notMp3.c_str(), 0, 0, 0);
    HSAMPLE noSample = BASS_SampleLoad(0, "/nonexistent/x.wav", 0, 0, 8, 0);
    // Each failed load hands back 0, and 0 then behaves as an unknown handle: no position, no
    // play.
    for (DWORD bad : {missing, garbage, noModule, noSample}) {
        EXPECT_EQ(bad, 0u);
        EXPECT_EQ(BASS_ChannelGetPosition(bad), kInvalid);
        EXPECT_EQ(BASS_StreamPlay(bad, 1, kLoop), 0);
    }
    // A handle 1000 past a real one is unknown: both reading and setting its position fail.
    EXPECT_EQ(BASS_ChannelGetPosition(stream + 1000), kInvalid);
    EXPECT_FALSE(platform::setChannelPosition(stream + 1000, 0));
}

TEST_F(VirtualAudio, StreamPositionFollowsVirtualTimeExactly) {
    std::string mp3 = fixtures::makeMp3("five.mp3", 5 * 44100);
    HSTREAM stream = BASS_StreamCreateFile(0, mp3.c_str(), 0, 0, 0);
    ASSERT_NE(BASS_StreamPlay(stream, 1, kLoop), 0);
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 0u);
    advance(1.0);
    // One second is 44100 frames of two 16-bit channels, 44100 × 4 = 176400 bytes; 0.25 s more
    // gives 220500.
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 176400u);
    advance(0.25);
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 220500u);
    advance(0.001); // 44.1 frames: rounded to whole frames of the device clock
    // 0.001 s is 44.1 frames, so the position grows by 44 frames, 176 bytes.
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 220500u + 44 * 4);
    EXPECT_GT(fixtures::peak(heard), 10000) << "the sine is heard";
}

TEST_F(VirtualAudio, DecodedMp3LengthEqualsItsSourceAndTheChannelStopsThere) {
    // At 4 bytes a frame the data end at 400000 bytes, about 2.27 s, well before the 4 s advanced.
    const long frames = 100000; // not a whole number of MP3 frames
    std::string mp3 = fixtures::makeMp3("gapless.mp3", frames);
    HSTREAM stream = BASS_StreamCreateFile(0, mp3.c_str(), 0, 0, 0);
    ASSERT_NE(BASS_StreamPlay(stream, 1, 0), 0);
    advance(4.0);
    EXPECT_EQ(BASS_ChannelGetPosition(stream), static_cast<DWORD>(frames * 4));
    advance(1.0);
    EXPECT_EQ(BASS_ChannelGetPosition(stream), static_cast<DWORD>(frames * 4));
    // The tone starts at the first frame (no encoder delay) and is not cut short.
    EXPECT_GT(fixtures::peak(heard, 0, 2 * 2048), 10000);
    // Peak ranges count values, not frames: frame f begins at value 2 × f, so this is the last
    // 2048 frames.
    EXPECT_GT(fixtures::peak(heard, 2 * (frames - 2048), 2 * frames), 10000);
    EXPECT_EQ(fixtures::peak(heard, 2 * frames), 0) << "silence after the end";
}

TEST_F(VirtualAudio, LoopFlagRestartsTheDataAndThePositionKeepsGrowing) {
    std::string mp3 = fixtures::makeMp3("gapless.mp3", 100000);
    HSTREAM stream = BASS_StreamCreateFile(0, mp3.c_str(), 0, 0, 0);
    ASSERT_NE(BASS_StreamPlay(stream, 1, kLoop), 0);
    advance(4.0);
    // With the loop flag the position keeps counting past the 400000 bytes of data: 4 × 176400 =
    // 705600.
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 4u * 176400);
    EXPECT_GT(fixtures::peak(heard, 2 * 3 * 44100), 10000) << "still sounding after three seconds";
    // Flush restarts a stream that has played.
    ASSERT_NE(BASS_StreamPlay(stream, 1, kLoop), 0);
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 0u);
}

TEST_F(VirtualAudio, SetChannelPositionReadsExactlyAndGrowsFromThere) {
    std::string mp3 = fixtures::makeMp3("five.mp3", 5 * 44100);
    HSTREAM stream = BASS_StreamCreateFile(0, mp3.c_str(), 0, 0, 0);
    ASSERT_NE(BASS_StreamPlay(stream, 1, kLoop), 0);
    advance(0.1);
    // One position lies far past the five seconds of data (882000 bytes), one is not a multiple of
    // 4; each must still read back as set and grow by 0.5 s, 88200 bytes.
    for (DWORD bytes : {DWORD{19543248}, DWORD{1000002}, DWORD{0}, DWORD{705600}}) {
        ASSERT_TRUE(platform::setChannelPosition(stream, bytes));
        EXPECT_EQ(BASS_ChannelGetPosition(stream), bytes);
        advance(0.5);
        EXPECT_EQ(BASS_ChannelGetPosition(stream), bytes + 88200) << bytes;
    }
}

TEST_F(VirtualAudio, StartAtSkipsIntoTheMusicForEveryKind) {
    // One second of silence, then one second of tone.
    std::string mp3 = fixtures::makeMp3("late.mp3", 2 * 44100, 44100, 44100);
    // 88200 frames in all, the first 44100 of them silent.
    std::string wav = fixtures::makeWav("late.wav", 2 * 44100, 44100, 2, 44100);
    std::string mod = fixtures::makeMod("tiny.mod");

    HSTREAM fromStart = BASS_StreamCreateFile(0, mp3.c_str(), 0, 0, 0);
    BASS_StreamPlay(fromStart, 1, 0);
    advance(0.25);
    // A low bound rather than zero leaves room for small values in the decoded silence.
    EXPECT_LT(fixtures::peak(heard), 300) << "the silent second";
    // Freeing releases the first stream, so it mixes nothing more into `heard`; the device is then
    // started again.
    BASS_Free();
    ASSERT_NE(BASS_Init(-2, 44100, 0, nullptr), 0);

    setenv("VELMORA_START_AT", "1.25", 1); // within all three (the module lasts about 1.3 s)
    HSTREAM stream = BASS_StreamCreateFile(0, mp3.c_str(), 0, 0, 0);
    HMUSIC music = BASS_MusicLoad(0, mod.c_str(), 0, 0, 0);
    HSAMPLE sample = BASS_SampleLoad(0, wav.c_str(), 0, 0, 8, 0);
    ASSERT_TRUE(stream && music && sample);
    // The offset takes effect at play, not at load.
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 0u) << "not before play";
    BASS_StreamPlay(stream, 1, 0);
    BASS_MusicPlay(music);
    HCHANNEL playback = BASS_SamplePlay(sample);
    // 1.25 s × 176400 = 220500 bytes for the stream, the module, the sample and its playback
    // alike.
    for (DWORD h : {stream, music, sample, playback}) EXPECT_EQ(BASS_ChannelGetPosition(h), 220500u) << h;
    // Emptied so that the peak below covers only what sounds after the skip.
    heard.clear();
    advance(0.25);
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 220500u + 44100);
    EXPECT_GT(fixtures::peak(heard), 10000) << "the tone, from 1.25 s on";

    setenv("VELMORA_START_AT", "2", 1); // the very end is reachable
    HSTREAM atEnd = BASS_StreamCreateFile(0, mp3.c_str(), 0, 0, 0);
    BASS_StreamPlay(atEnd, 1, 0);
    // 2 s × 176400 = 352800 bytes, the whole MP3.
    EXPECT_EQ(BASS_ChannelGetPosition(atEnd), 2u * 176400);

    // Ignored: not a number, negative, past the music's end (12177 and 86400
    // also past what the 32-bit position counts: it would read negative), not
    // finite, and within the music but not a plain number of seconds (strtod
    // took hexadecimal, blanks, signs and exponents).
    for (const char *bad : {"soon", "-3", "", "2.01", "12177", "86400", "1e400", "inf", "nan", "0x1", " 1", "1 ", "+1",
                            "1e0", "1,5", ".5", "1.2.3"}) {
        // Each value in the list leaves the position at 0 after play, as if the variable were
        // unset.
        setenv("VELMORA_START_AT", bad, 1);
        HSTREAM s = BASS_StreamCreateFile(0, mp3.c_str(), 0, 0, 0);
        BASS_StreamPlay(s, 1, 0);
        EXPECT_EQ(BASS_ChannelGetPosition(s), 0u) << bad;
    }
}

TEST_F(VirtualAudio, ModulePlaysOnceAndStopsAtItsEnd) {
    std::string mod = fixtures::makeMod("tiny.mod");
    HMUSIC music = BASS_MusicLoad(0, mod.c_str(), 0, 0, 0);
    ASSERT_NE(music, 0u);
    EXPECT_EQ(BASS_ChannelGetPosition(music), 0u);
    ASSERT_NE(BASS_MusicPlay(music), 0);
    advance(0.5);
    // 0.5 s × 176400 = 88200 bytes.
    EXPECT_EQ(BASS_ChannelGetPosition(music), 88200u);
    EXPECT_GT(fixtures::peak(heard), 1000);
    advance(3.0);
    DWORD end = BASS_ChannelGetPosition(music);
    // Dividing by 176400 turns bytes into seconds, to compare with the module's length of about
    // 1.28 s.
    EXPECT_GE(end / 176400.0, 1.27) << "63 rows at one tick, the first at the initial speed";
    EXPECT_LE(end / 176400.0, 1.40);
    advance(1.0);
    // The module has ended, so another second adds nothing.
    EXPECT_EQ(BASS_ChannelGetPosition(music), end);
}

TEST_F(VirtualAudio, WavSamplesPlayAtTheDeviceRate) {
    std::string exact = fixtures::makeWav("exact.wav", 30000);
    // 11025 mono frames at 22050 Hz last 0.5 s.
    std::string mono = fixtures::makeWav("mono22k.wav", 11025, 22050, 1);
    HSAMPLE a = BASS_SampleLoad(0, exact.c_str(), 0, 0, 8, 0);
    HSAMPLE b = BASS_SampleLoad(0, mono.c_str(), 0, 0, 8, 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(BASS_ChannelGetPosition(a), 0u);
    HCHANNEL pa = BASS_SamplePlay(a), pb = BASS_SamplePlay(b);
    ASSERT_TRUE(pa && pb);
    advance(0.25);
    // The position counts device frames in 4-byte stereo units whatever the source: 0.25 s is
    // 11025 frames, 44100 bytes, though the WAV is mono.
    EXPECT_EQ(BASS_ChannelGetPosition(pb), 44100u);
    advance(0.75);
    // The sample handle reads the position of its playback.
    EXPECT_EQ(BASS_ChannelGetPosition(a), 120000u) << "30000 frames, then stopped";
    EXPECT_EQ(BASS_ChannelGetPosition(pa), 120000u);
    EXPECT_GT(fixtures::peak(heard), 10000);
    EXPECT_EQ(BASS_ChannelGetPosition(b), 22050u * 4) << "0.5 s at 22050 Hz is 22050 frames at 44100 Hz";

    // At most `max` playbacks: the oldest makes room; the sample answers for the latest.
    HSAMPLE two = BASS_SampleLoad(0, exact.c_str(), 0, 0, 2, 0);
    HCHANNEL first = BASS_SamplePlay(two);
    advance(0.25);
    HCHANNEL second = BASS_SamplePlay(two), third = BASS_SamplePlay(two);
    advance(0.25);
    EXPECT_EQ(BASS_ChannelGetPosition(first), kInvalid);
    // Second and third started at the same moment, so both have played 0.25 s, 44100 bytes.
    EXPECT_EQ(BASS_ChannelGetPosition(second), 44100u);
    EXPECT_EQ(BASS_ChannelGetPosition(third), 44100u);
    EXPECT_EQ(BASS_ChannelGetPosition(two), 44100u);
}

// A 16-bit PCM WAV header for `frames` frames; the data are zeros (the file
// is extended sparsely, so a long one costs nothing).
std::string makeSparseWav(const std::string &name, uint32_t rate, uint16_t channels, uint32_t frames) {
    // Data bytes are frames × channels × 2; for the long case 2400100 × 1 × 2 = 4800200 bytes,
    // 600.025 s at 4000 Hz, just past the limit.
    const uint32_t data = frames * channels * 2;
    std::vector<uint8_t> h;
    // Writes `v` little-endian in `bytes` bytes.
    auto put = [&h](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) h.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    for (char c : std::string("RIFF")) h.push_back(static_cast<uint8_t>(c));
    // 36 covers "WAVE", the 24-byte fmt chunk and the 8-byte data chunk header.
    put(36 + data, 4);
    for (char c : std::string("WAVEfmt ")) h.push_back(static_cast<uint8_t>(c));
    // fmt chunk of 16 bytes, format 1 for PCM, channels, rate and byte rate; then block align and
    // 16 bits a value.
    put(16, 4), put(1, 2), put(channels, 2), put(rate, 4), put(rate * channels * 2, 4);
    put(channels * 2, 2), put(16, 2);
    for (char c : std::string("data")) h.push_back(static_cast<uint8_t>(c));
    put(data, 4);
    std::string path = fixtures::writeFile(name, h);
    // Extends the file to header plus data, the new bytes reading as zeros.
    EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(h.size()) + data), 0);
    return path;
}

// What the decoders must refuse at once, from what they can tell before
// decoding, with one `audio:` line: rates outside 4,000 to 192,000 Hz,
// samples longer than the limit as read or as converted, and anything that
// is not a regular file (a pipe would block the show's start-up for ever).
TEST_F(VirtualAudio, RefusesWhatItCannotDecodeWithinBounds) {
    const std::string fifo = fixtures::tempDir() + "/pipe";
    // One pipe for each file kind, so each decoder meets a path that is not a regular file.
    ASSERT_EQ(mkfifo((fifo + ".mp3").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((fifo + ".wav").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((fifo + ".mod").c_str(), 0600), 0);
    const struct {
        const char *what;
        std::function<DWORD()> load;
        const char *message;
    } refused[] = {
        {"WAV at 1 Hz", [] { return BASS_SampleLoad(0, makeSparseWav("1hz.wav", 1, 1, 100).c_str(), 0, 0, 8, 0); },
         "sample rate 1 Hz is outside 4000 to 192000 Hz"},
        {"WAV at 3999 Hz",
         [] { return BASS_SampleLoad(0, makeSparseWav("3999hz.wav", 3999, 1, 100).c_str(), 0, 0, 8, 0); },
         "sample rate 3999 Hz"},
        {"WAV at 192001 Hz",
         [] { return BASS_SampleLoad(0, makeSparseWav("192001hz.wav", 192001, 2, 100).c_str(), 0, 0, 8, 0); },
         "sample rate 192001 Hz"},
        {"WAV too long once converted (4.8 MB at 4000 Hz)",
         [] { return BASS_SampleLoad(0, makeSparseWav("long.wav", 4000, 1, 2400100).c_str(), 0, 0, 8, 0); },
         "longer than 600 seconds"},
        {"WAV from a pipe", [&fifo] { return BASS_SampleLoad(0, (fifo + ".wav").c_str(), 0, 0, 8, 0); },
         "not a regular file"},
        {"MP3 from a pipe", [&fifo] { return BASS_StreamCreateFile(0, (fifo + ".mp3").c_str(), 0, 0, 0); },
         "not a regular file"},
        {"module from a pipe", [&fifo] { return BASS_MusicLoad(0, (fifo + ".mod").c_str(), 0, 0, 0); },
         "not a regular file"},
    };
    for (const auto &c : refused) {
        // Stderr is captured around the load alone, so `err` holds only its message.
        testing::internal::CaptureStderr();
        const DWORD handle = c.load();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(handle, 0u) << c.what;
        // rfind with position 0 finds only a match at the very start: the message must begin with
        // "audio: ".
        EXPECT_EQ(err.rfind("audio: ", 0), 0u) << c.what << ": " << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    }
    // The edges that are allowed.
    for (uint32_t rate : {4000u, 192000u})
        EXPECT_NE(BASS_SampleLoad(0, makeSparseWav("edge.wav", rate, 1, 1000).c_str(), 0, 0, 8, 0), 0u) << rate;
}

TEST_F(VirtualAudio, StopHoldsPositionsStartResumesFreeReleasesEverything) {
    std::string mp3 = fixtures::makeMp3("five.mp3", 5 * 44100);
    HSTREAM stream = BASS_StreamCreateFile(0, mp3.c_str(), 0, 0, 0);
    BASS_StreamPlay(stream, 1, kLoop);
    advance(0.5);
    ASSERT_NE(BASS_Stop(), 0);
    advance(0.5);
    // Half a second played, then nothing while stopped: 88200 bytes.
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 88200u);
    ASSERT_NE(BASS_Start(), 0);
    advance(0.5);
    // Play resumes from 88200 and adds 0.5 s to reach 176400.
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 176400u);
    EXPECT_EQ(BASS_Init(-2, 44100, 0, nullptr), 0) << "already started";
    EXPECT_NE(BASS_Free(), 0);
    // Freeing makes every handle unknown.
    EXPECT_EQ(BASS_ChannelGetPosition(stream), kInvalid);
    EXPECT_EQ(BASS_StreamCreateFile(0, mp3.c_str(), 0, 0, 0), 0u) << "not started";
    // Once freed, the device can be started again.
    EXPECT_NE(BASS_Init(-2, 44100, 0, nullptr), 0) << "can start again";
}

TEST_F(VirtualAudio, DeviceListNamesTheSilentDevice) {
    char *text = nullptr;
    ASSERT_NE(BASS_GetDeviceDescription(0, &text), 0);
    EXPECT_STRNE(text, "");
    // Only device 0 is listed in virtual time.
    EXPECT_EQ(BASS_GetDeviceDescription(1, &text), 0) << "no real devices in virtual time";
    BASS_INFO info{};
    // Set before the call; the check below expects it to come back unchanged.
    info.size = 44;
    BASS_GetInfo(&info);
    EXPECT_EQ(info.size, 44u);
    // The lowest rate reported is the 44100 Hz passed to BASS_Init.
    EXPECT_EQ(info.minrate, 44100u);
}

} // namespace
