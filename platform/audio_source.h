// The decoders behind the audio stand-in's channels: one record for an MP3
// stream, a tracker module or a WAV sample, each producing 16-bit stereo at
// the output rate. Internal to platform/; not for the system's code.
//
// - MP3 (libmpg123): opened, not decoded; decoded piece by piece while
//   playing. Gapless (encoder delay and padding removed), so the decoded
//   length equals the encoded source. Other sample rates are resampled by the
//   decoder, mono is doubled to stereo.
// - Module (libopenmpt): the file is read into memory and parsed at load;
//   rendered while playing, played once (no repeat).
// - WAV sample (libsndfile): decoded whole at load, converted to 16-bit
//   stereo at the output rate (cubic interpolation); playbacks share the
//   data. Rates from 4,000 to 192,000 Hz, at most 26,460,000 frames as read
//   and as converted (10 minutes at 44,100 Hz, 106 MB), checked from the
//   header before anything is decoded.
// Only regular files are opened (platform/files.h): a pipe is refused, never
// waited on. A module file is read whole, and refused above 256 MiB.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct mpg123_handle_struct;
struct openmpt_module;

namespace platform::detail {

constexpr int kMinSampleRate = 4000;
constexpr int kMaxSampleRate = 192000;
constexpr int64_t kMaxSampleFrames = int64_t(600) * 44100;
constexpr int64_t kMaxModuleBytes = int64_t(256) << 20;

enum class SourceKind { none, mp3, module, sample };

struct SampleData {
    std::vector<int16_t> frames; // interleaved stereo
    int64_t frameCount() const { return static_cast<int64_t>(frames.size() / 2); }
};

// One decoder. Movable, not copyable; closes what it holds.
class AudioSource {
public:
    AudioSource() = default;
    ~AudioSource();
    AudioSource(AudioSource &&other) noexcept;
    AudioSource &operator=(AudioSource &&other) noexcept;
    AudioSource(const AudioSource &) = delete;
    AudioSource &operator=(const AudioSource &) = delete;

    SourceKind kind = SourceKind::none;
    int rate = 0;              // output frames per second
    int64_t lengthFrames = -1; // decoded length; -1 when not known in advance
    int64_t cursor = 0;        // next frame to decode (samples only)

    // Writes up to `frames` frames to `out`; returns how many (fewer only at
    // the end of the data; 0 at the end).
    int64_t decode(int16_t *out, int64_t frames);
    // Moves the decoder to frame `frame` (from the start of the data). Past
    // the end: the next decode returns 0. False when the decoder cannot seek.
    bool seek(int64_t frame);

    mpg123_handle_struct *mp3 = nullptr;
    int fd = -1; // the MP3 file, read by the decoder
    openmpt_module *module = nullptr;
    std::shared_ptr<const SampleData> sample;

private:
    bool mp3Ended = false;
    void close();
    // decode() of data in memory (`sample`), from `cursor`.
    int64_t decodeSample(int16_t *out, int64_t frames);
};

// Each opener returns false and sets `error` to a one-line reason on failure.
bool openMp3(const char *path, int rate, AudioSource &out, std::string &error);
bool openModule(const char *path, int rate, AudioSource &out, std::string &error);
bool loadWavSample(const char *path, int rate, std::shared_ptr<const SampleData> &out, std::string &error);
// A playback of a loaded sample, decoding from its shared data.
AudioSource sampleSource(std::shared_ptr<const SampleData> data, int rate);

} // namespace platform::detail
