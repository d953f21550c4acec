// The decoders behind the audio stand-in's channels, in the browser build
// (platform/audio_source.h is the interface).
//
// - MP3: decoded whole when the stream is created, by libmpg123 built to
//   WebAssembly (the npm package mpg123-decoder, run by the page: see
//   web/site/velmora-page.js, Module.decodeMp3). Gapless as on Linux, so the
//   decoded length and every position are the native ones. The page decodes
//   the show's music once while its title card shows and hands the same
//   samples to every run.
// - Tracker modules and WAV samples: not in the browser build (libopenmpt and
//   libsndfile are not built for it); loading one fails with a message.
#include <emscripten.h>

#include <algorithm>

#include "platform/audio_source.h"

namespace {

// Decodes the file at `path` of the program's file system through the page's
// decoder. Returns the frame count and sets *rate, or a negative reason:
// -1 no decoder on the page, -2 no such file, -3 not MPEG audio. The samples
// wait in Module until takeDecodedMp3 copies them.
EM_JS(int, decodeMp3File, (const char *path, int *rate), {
    var decode = Module['decodeMp3'];
    if (!decode) return -1;
    var bytes;
    try {
        bytes = FS.readFile(UTF8ToString(path));
    } catch (e) { return -2; }
    var decoded = decode(bytes);
    if (!decoded || decoded.frames <= 0) return -3;
    HEAP32[rate >> 2] = decoded.rate;
    Module['pendingMp3'] = decoded.samples;
    return decoded.frames;
});

// Copies the samples of the last decodeMp3File (interleaved 16-bit stereo) to
// `out`, or drops them when `out` is null.
EM_JS(void, takeDecodedMp3, (int16_t * out), {
    if (out) HEAP16.set(Module['pendingMp3'], out >> 1);
    Module['pendingMp3'] = null;
});

} // namespace

namespace platform::detail {

void AudioSource::close() { sample.reset(); }

// Every source here is decoded data in memory: an MP3 as much as a sample.
int64_t AudioSource::decode(int16_t *out, int64_t frames) { return sample ? decodeSample(out, frames) : 0; }

bool AudioSource::seek(int64_t frame) {
    if (!sample) return false;
    cursor = std::max<int64_t>(0, frame);
    return true;
}

bool openMp3(const char *path, int rate, AudioSource &out, std::string &error) {
    int fileRate = 0;
    int frames = decodeMp3File(path, &fileRate);
    if (frames == -1) {
        error = "no MP3 decoder on this page";
        return false;
    }
    if (frames == -2) {
        error = std::string("cannot open ") + path + ": no such file";
        return false;
    }
    if (frames < 0) {
        error = std::string(path) + " is not MPEG audio";
        return false;
    }
    if (fileRate != rate) {
        // Resampling is left to the native build; the show's music is 44,100 Hz.
        error = std::string(path) + ": " + std::to_string(fileRate) + " Hz, the output plays " + std::to_string(rate) +
                " Hz only";
        takeDecodedMp3(nullptr);
        return false;
    }
    auto data = std::make_shared<SampleData>();
    data->frames.resize(static_cast<size_t>(frames) * 2);
    takeDecodedMp3(data->frames.data());
    out = sampleSource(std::move(data), rate);
    out.kind = SourceKind::mp3;
    return true;
}

bool openModule(const char *path, int, AudioSource &, std::string &error) {
    error = std::string("cannot play ") + path + ": tracker modules are not in the browser build";
    return false;
}

bool loadWavSample(const char *path, int, std::shared_ptr<const SampleData> &, std::string &error) {
    error = std::string("cannot play ") + path + ": WAV samples are not in the browser build";
    return false;
}

} // namespace platform::detail
