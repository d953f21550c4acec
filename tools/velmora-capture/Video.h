// The video output: raw RGB frames piped to the `ffmpeg` program, encoded as
// H.264 (libx264, yuv420p) into a temporary file; at the end the sound track
// (what the silent audio device mixed, recorded from show time 0) is added as
// AAC, cut to start with the first frame and to last exactly as long as the
// video, so picture and music stay in sync by construction.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "Png.h"
#include "tools/common/OutputFile.h"

namespace capture {

class VideoWriter {
public:
    // Starts the encoder for frames of width x height at `fps`. False with
    // `error` set when ffmpeg is missing or the file cannot be written. The
    // video is made in files of the writer's own beside `path` and renamed
    // to it only when complete (tools/common/OutputFile.h).
    bool open(const std::string &path, int width, int height, int fps, std::string &error);
    // Sends one frame (top row first). False when the encoder has stopped.
    bool write(const RgbImage &frame, std::string &error);
    // Ends the video and adds the sound track `soundFile` (raw interleaved
    // 16-bit stereo at 44100 Hz whose first sample sounds at show time 0),
    // from sample `startSample` on, padded or cut to the length of the
    // `frames` frames of video. Leaves `path` complete or removed.
    bool finish(const std::string &soundFile, long long startSample, long frames, std::string &error);
    // Stops the encoder and removes what it wrote.
    void abandon();
    bool isOpen() const { return pid_ > 0; }

    static constexpr int kAudioRate = 44100;

private:
    std::string path_, temp_;  // the target; the video without sound
    tools::OutputFile output_; // the finished video, until it is complete
    int fps_ = 60;
    int fd_ = -1;
    pid_t pid_ = -1;
};

} // namespace capture
