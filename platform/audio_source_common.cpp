// What the decoders of every build share (platform/audio_source.h): the
// record's lifetime and moves, and playing decoded samples from memory. Each
// build's own file (audio_source.cpp, web/audio_source_web.cpp) opens its
// decoders, closes them and decodes the rest.
#include <algorithm>
#include <cstring>

#include "platform/audio_source.h"

namespace platform::detail {

AudioSource::~AudioSource() { close(); }

AudioSource::AudioSource(AudioSource &&other) noexcept { *this = std::move(other); }

AudioSource &AudioSource::operator=(AudioSource &&other) noexcept {
    if (this == &other) return *this;
    close();
    kind = other.kind;
    rate = other.rate;
    lengthFrames = other.lengthFrames;
    cursor = other.cursor;
    mp3 = other.mp3;
    fd = other.fd;
    module = other.module;
    sample = std::move(other.sample);
    mp3Ended = other.mp3Ended;
    other.mp3 = nullptr;
    other.fd = -1;
    other.module = nullptr;
    other.kind = SourceKind::none;
    return *this;
}

int64_t AudioSource::decodeSample(int16_t *out, int64_t frames) {
    int64_t n = std::max<int64_t>(0, std::min(frames, sample->frameCount() - cursor));
    if (n > 0) std::memcpy(out, sample->frames.data() + cursor * 2, static_cast<size_t>(n) * 4);
    cursor += n;
    return n;
}

AudioSource sampleSource(std::shared_ptr<const SampleData> data, int rate) {
    AudioSource src;
    src.kind = SourceKind::sample;
    src.rate = rate;
    src.lengthFrames = data->frameCount();
    src.sample = std::move(data);
    return src;
}

} // namespace platform::detail
