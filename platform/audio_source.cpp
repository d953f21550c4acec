/*
 * Turns MP3 files, tracker modules and WAV samples into interleaved 16-bit stereo at the output
 * rate for the mixer. openMp3 and openModule fill an AudioSource that holds a decoder handle (for
 * MP3 also the file descriptor it reads), and its decode and seek then switch on its kind. close
 * releases whichever handles it holds. loadWavSample instead reads a whole sound file into shared
 * SampleData, keeping two channels and resampling to the output rate. With VELMORA_MP3_ONLY the
 * module and WAV loaders only fail with a message.
 */
#include "platform/audio_source.h"

#include <mpg123.h>
// VELMORA_MP3_ONLY: a build without the tracker and sound-file libraries
// (the Windows build); loading a module or a WAV sample fails with a message.
#ifndef VELMORA_MP3_ONLY
#include <libopenmpt/libopenmpt.h>
#include <sndfile.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace platform::detail {

// Each handle is released only if present and then nulled or set to -1, so a second call does
// nothing more; the MP3 handle is closed before the descriptor it reads from.
void AudioSource::close() {
    if (mp3) {
        mpg123_close(mp3);
        mpg123_delete(mp3);
        mp3 = nullptr;
    }
    if (fd >= 0) ::close(fd);
    fd = -1;
#ifndef VELMORA_MP3_ONLY
    if (module) {
        openmpt_module_destroy(module);
        module = nullptr;
    }
#endif
    sample.reset();
}

// Returns the frames written, fewer than asked once the data ends; the mixer takes a short count
// as the end or loops.
int64_t AudioSource::decode(int16_t *out, int64_t frames) {
    switch (kind) {
        case SourceKind::mp3: {
            int64_t got = 0;
            while (got < frames && !mp3Ended) {
                size_t done = 0;
                // mpg123 counts bytes, four to a stereo 16-bit frame: asking for 1024 frames asks
                // for 4096 bytes, and `done` is divided back by 4.
                int r = mpg123_read(mp3, reinterpret_cast<unsigned char *>(out + got * 2),
                                    static_cast<size_t>(frames - got) * 4, &done);
                got += static_cast<int64_t>(done / 4);
                // Any result but OK or NEW_FORMAT ends the stream for good; NEW_FORMAT goes round
                // the loop again.
                if (r == MPG123_DONE || (r != MPG123_OK && r != MPG123_NEW_FORMAT)) mp3Ended = true;
                else if (done == 0 && r == MPG123_OK) mp3Ended = true; // no progress: treat as the end
            }
            return got;
        }
        case SourceKind::module: {
            int64_t got = 0;
#ifndef VELMORA_MP3_ONLY
            // The library returns 0 frames at the song's end because openModule sets its repeat
            // count to 0.
            while (got < frames) {
                size_t n = openmpt_module_read_interleaved_stereo(module, rate, static_cast<size_t>(frames - got),
                                                                  out + got * 2);
                if (n == 0) break;
                got += static_cast<int64_t>(n);
            }
#endif
            return got;
        }
        case SourceKind::sample: return decodeSample(out, frames);
        case SourceKind::none: break;
    }
    return 0;
}

// True means decoding can go on from there; Mixer::decode loops a channel only when seeking to 0
// succeeds.
bool AudioSource::seek(int64_t frame) {
    if (frame < 0) frame = 0;
    switch (kind) {
        case SourceKind::mp3: {
            // At or past a known length nothing is asked of mpg123: the source is marked ended, so
            // the next decode returns 0.
            if (lengthFrames >= 0 && frame >= lengthFrames) {
                mp3Ended = true;
                return true;
            }
            off_t r = mpg123_seek(mp3, static_cast<off_t>(frame), SEEK_SET);
            // A failed seek to frame 0 still returns false, which stops Mixer::decode from looping
            // a broken file.
            mp3Ended = r < 0 && frame > 0; // a seek past the end of a file of unknown length
            return r >= 0 || mp3Ended;
        }
        case SourceKind::module:
#ifndef VELMORA_MP3_ONLY
            // Modules seek by time: frame 88200 at 44,100 Hz is 2.0 seconds.
            openmpt_module_set_position_seconds(module, static_cast<double>(frame) / rate);
#endif
            return true;
        case SourceKind::sample: cursor = frame; return true;
        case SourceKind::none: break;
    }
    return false;
}

// `out` is assigned only on success; on every failure `error` says why.
bool openMp3(const char *path, int rate, AudioSource &out, std::string &error) {
    int err = MPG123_OK;
    mpg123_handle *mh = mpg123_new(nullptr, &err);
    if (!mh) {
        error = std::string("cannot start the MP3 decoder: ") + mpg123_plain_strerror(err);
        return false;
    }
    AudioSource src;
    src.kind = SourceKind::mp3;
    src.rate = rate;
    src.mp3 = mh;
    // GAPLESS drops the encoder's padding at both ends, so a looped stream has no gap at its seam.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    // Only 16-bit stereo at the output rate: the decoder resamples and doubles mono.
    mpg123_format_none(mh);
    if (mpg123_format(mh, rate, MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK) {
        error = std::string("MP3 decoder cannot output ") + std::to_string(rate) + " Hz";
        return false;
    }
    // Opened here, so that a pipe or a device is refused instead of waited on.
    src.fd = openRegularFile(path, error);
    if (src.fd < 0) return false;
    if (mpg123_open_fd(mh, src.fd) != MPG123_OK) {
        error = std::string("cannot read ") + path;
        return false;
    }
    long fileRate = 0;
    int channels = 0, encoding = 0;
    // Asking for the format makes mpg123 read the file's start; failing here means no MP3 stream
    // was found.
    if (mpg123_getformat(mh, &fileRate, &channels, &encoding) != MPG123_OK) {
        error = std::string(path) + ": not an MP3 file (" + mpg123_strerror(mh) + ")";
        return false;
    }
    off_t length = mpg123_length(mh);
    // A negative length means unknown, kept as -1, which startAtBytes and Mixer::length treat as
    // not known.
    src.lengthFrames = length >= 0 ? static_cast<int64_t>(length) : -1;
    out = std::move(src);
    return true;
}

#ifdef VELMORA_MP3_ONLY

// Stubs with the signatures of the full loaders, so callers build unchanged.
bool openModule(const char *path, int, AudioSource &, std::string &error) {
    error = std::string("cannot play ") + path + ": tracker modules are not in the Windows build";
    return false;
}

bool loadWavSample(const char *path, int, std::shared_ptr<const SampleData> &, std::string &error) {
    error = std::string("cannot play ") + path + ": WAV samples are not in the Windows build";
    return false;
}

#else

namespace {

// Reads a module file whole; one larger than kMaxModuleBytes is refused from
// its size, before anything is read.
bool readWholeFile(const char *path, std::vector<char> &data, std::string &error) {
    // The size is judged with fstat before any read; a short read keeps what was read and only a
    // stream error fails.
    FILE *f = openRegularStream(path, error);
    if (!f) return false;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || st.st_size > kMaxModuleBytes) {
        error =
            std::string(path) + ": larger than " + std::to_string(kMaxModuleBytes >> 20) + " MiB, more than any module";
        std::fclose(f);
        return false;
    }
    data.resize(static_cast<size_t>(st.st_size));
    size_t got = std::fread(data.data(), 1, data.size(), f);
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    data.resize(got);
    if (bad) error = std::string("cannot read ") + path;
    return !bad;
}

} // namespace

bool openModule(const char *path, int rate, AudioSource &out, std::string &error) {
    std::vector<char> data;
    if (!readWholeFile(path, data, error)) return false;
    int err = 0;
    const char *message = nullptr;
    openmpt_module *mod =
        openmpt_module_create_from_memory2(data.data(), data.size(), openmpt_log_func_silent, nullptr,
                                           openmpt_error_func_ignore, nullptr, &err, &message, nullptr);
    if (!mod) {
        error = std::string(path) + ": not a module the tracker library reads";
        if (message) error += std::string(" (") + message + ")";
        openmpt_free_string(message);
        return false;
    }
    openmpt_free_string(message);
    openmpt_module_set_repeat_count(mod, 0);
    AudioSource src;
    src.kind = SourceKind::module;
    src.rate = rate;
    src.module = mod;
    // Truncated to whole frames: 93.5 s at 44,100 Hz gives 4,123,350 frames.
    src.lengthFrames = static_cast<int64_t>(openmpt_module_get_duration_seconds(mod) * rate);
    out = std::move(src);
    return true;
}

namespace {

// Converts interleaved 16-bit stereo from `fromRate` to `toRate` by cubic
// (Catmull-Rom) interpolation; the length scales exactly (rounded).
void resample(std::vector<int16_t> &frames, int fromRate, int toRate) {
    const int64_t inCount = static_cast<int64_t>(frames.size() / 2);
    // Rounded to the nearest frame: 22,050 frames from 22,050 to 44,100 Hz give (22050·44100 +
    // 11025) / 22050 = 44,100; 3 frames from 48,000 to 44,100 Hz give 3.
    const int64_t outCount = (inCount * toRate + fromRate / 2) / fromRate;
    std::vector<int16_t> out(static_cast<size_t>(outCount) * 2);
    auto at = [&](int64_t i, int c) {
        // Indices outside the data repeat the first or last frame; inCount must be at least 1,
        // which the caller ensures by skipping empty data.
        i = std::clamp<int64_t>(i, 0, inCount - 1);
        return static_cast<double>(frames[static_cast<size_t>(i * 2 + c)]);
    };
    for (int64_t j = 0; j < outCount; ++j) {
        double x = static_cast<double>(j) * fromRate / toRate;
        int64_t i = static_cast<int64_t>(x);
        double t = x - static_cast<double>(i);
        for (int c = 0; c < 2; ++c) {
            double p0 = at(i - 1, c), p1 = at(i, c), p2 = at(i + 1, c), p3 = at(i + 2, c);
            // Catmull-Rom written in nested form; at t = 0 it gives p1 exactly, so a ratio of 2
            // passes every other output frame through unchanged.
            double v = p1 + 0.5 * t * (p2 - p0 + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0)));
            // The curve can overshoot its neighbours, so the result is clamped to the 16-bit
            // range.
            out[static_cast<size_t>(j * 2 + c)] = static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
        }
    }
    frames.swap(out);
}

} // namespace

bool loadWavSample(const char *path, int rate, std::shared_ptr<const SampleData> &out, std::string &error) {
    const int fd = openRegularFile(path, error);
    if (fd < 0) return false;
    SF_INFO info{};
    SNDFILE *f = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!f) {
        error = std::string(path) + ": not a sound file (" + sf_strerror(nullptr) + ")";
        return false;
    }
    // Closes the sound file on every return from here on.
    struct Closer {
        SNDFILE *f;
        ~Closer() { sf_close(f); }
    } closer{f};
    if (info.channels < 1 || info.frames < 0) {
        error = std::string(path) + ": unusable sound file";
        return false;
    }
    if (info.samplerate < kMinSampleRate || info.samplerate > kMaxSampleRate) {
        error = std::string(path) + ": sample rate " + std::to_string(info.samplerate) + " Hz is outside " +
                std::to_string(kMinSampleRate) + " to " + std::to_string(kMaxSampleRate) + " Hz";
        return false;
    }
    // Both the data as read and as converted must fit the limit, judged from
    // the header's length before anything is allocated.
    const int64_t converted = (static_cast<int64_t>(info.frames) * rate + info.samplerate / 2) / info.samplerate;
    if (info.frames > kMaxSampleFrames || converted > kMaxSampleFrames) {
        error = std::string(path) + ": longer than " + std::to_string(kMaxSampleFrames / rate) +
                " seconds, the limit for a sample";
        return false;
    }
    auto data = std::make_shared<SampleData>();
    data->frames.reserve(static_cast<size_t>(info.frames) * 2);
    // Read piece by piece: only the first two channels are kept.
    std::vector<int16_t> piece(static_cast<size_t>(4096) * static_cast<size_t>(info.channels));
    for (sf_count_t left = info.frames; left > 0;) {
        sf_count_t got = sf_readf_short(f, piece.data(), std::min<sf_count_t>(left, 4096));
        // A short or failed read ends the loop, and the sample keeps the frames read so far.
        if (got <= 0) break;
        for (sf_count_t i = 0; i < got; ++i) {
            const int16_t *in = piece.data() + i * info.channels;
            data->frames.push_back(in[0]);
            // Mono is copied to both sides; channels past the second are dropped.
            data->frames.push_back(info.channels > 1 ? in[1] : in[0]);
        }
        left -= got;
    }
    // Empty data skips resampling, which needs at least one frame to clamp to.
    if (info.samplerate != rate && !data->frames.empty()) resample(data->frames, info.samplerate, rate);
    out = std::move(data);
    return true;
}

#endif // VELMORA_MP3_ONLY

} // namespace platform::detail
