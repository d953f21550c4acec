/*
 * Encodes captured frames to an MP4 with two ffmpeg runs. open starts an encoder that reads raw
 * RGB24 frames from a pipe and writes H.264 without sound into a scratch file beside the target,
 * and write pushes each frame's bytes through that pipe. finish closes the pipe and waits for the
 * encoder. It then runs a second ffmpeg that copies the video, adds the trimmed AAC sound into the
 * OutputFile's temporary path, and commits it on success. abandon tears down the same state after
 * a failure.
 */
#include "Video.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Process.h"

namespace capture {

bool VideoWriter::open(const std::string &path, int width, int height, int fps, std::string &error) {
    if (!inPath("ffmpeg")) {
        error = "the ffmpeg program is not installed (apt-get install ffmpeg)";
        return false;
    }
    path_ = path;
    fps_ = fps;
    // Fail now, with a clear message, rather than when the encoder starts.
    if (!output_.open(path, tools::Existing::replace, error)) return false;
    // The scratch file only reserves the name temp_. Its descriptor is closed at once because
    // ffmpeg opens the file by name and overwrites it (-y).
    int scratch = tools::createScratchFile(path, temp_, error);
    if (scratch < 0) {
        output_.discard();
        return false;
    }
    ::close(scratch);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // x264's "veryfast" preset: the encoder runs beside the renderer on the
    // same processors, and "medium" took 2.7 times its processor time (13.9
    // against 5.3 ms a frame of the show) for 1 dB more (PSNR 43.5 against
    // 42.5 dB at CRF 18, both far above what shows on screen).
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel",         "error",   "-y",
                                     "-f",     "rawvideo",     "-pixel_format",     "rgb24",   "-video_size",
                                     size,     "-framerate",   std::to_string(fps), "-i",      "pipe:0",
                                     "-an",    "-c:v",         "libx264",           "-preset", "veryfast",
                                     "-crf",   "18",           "-pix_fmt",          "yuv420p", "-f",
                                     "mp4",    temp_};
    pid_ = spawnWithInput(argv, fd_, error);
    // isOpen reports true only when this spawn has succeeded.
    return pid_ > 0;
}

void VideoWriter::abandon() {
    // Each handle is reset after it is released, so a second call does not close, stop or remove
    // anything twice.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pid_ > 0) stopProcess(pid_);
    pid_ = -1;
    if (!temp_.empty()) std::remove(temp_.c_str());
    temp_.clear();
    output_.discard();
}

bool VideoWriter::write(const RgbImage &frame, std::string &error) {
    const uint8_t *p = frame.pixels.data();
    size_t left = frame.pixels.size();
    while (left > 0) {
        // A pipe write may take fewer bytes than asked for, so the loop goes on from where it
        // stopped until the whole frame is sent.
        ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "the video encoder (ffmpeg) stopped: see its messages above";
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool VideoWriter::finish(const std::string &soundFile, long long startSample, long frames, std::string &error) {
    // Closing the pipe gives the encoder end of input, so it finishes the file and exits. Waiting
    // before the close would block forever.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    const int status = waitProcess(pid_);
    pid_ = -1;
    if (status != 0 || frames == 0) {
        // Keeps any message that an earlier failed write already set.
        if (error.empty()) error = frames == 0 ? "no frame was captured" : "the video encoder (ffmpeg) failed";
        abandon();
        return false;
    }
    // The sound length in samples that matches the video: 600 frames at 60 fps give 600 * 44100 /
    // 60 = 441000 samples, which is 10 s.
    const long long total = std::llround(static_cast<double>(frames) * kAudioRate / fps_);
    // atrim drops the samples before the first frame (a first frame at show time 2 s needs
    // startSample 88200). asetpts restarts the timestamps at zero, apad adds silence if the sound
    // is too short, and the last atrim cuts it to exactly total samples.
    const std::string filter = "[1:a]atrim=start_sample=" + std::to_string(startSample) +
                               ",asetpts=N/SR/TB,apad,atrim=end_sample=" + std::to_string(total) + "[a]";
    // The video stream is copied without re-encoding, and the raw sound input is described by
    // format, rate and channel count. +faststart puts the MP4 index at the start of the file.
    std::vector<std::string> argv = {"ffmpeg",
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-nostdin",
                                     "-y",
                                     "-i",
                                     temp_,
                                     "-f",
                                     "s16le",
                                     "-ar",
                                     std::to_string(kAudioRate),
                                     "-ac",
                                     "2",
                                     "-i",
                                     soundFile,
                                     "-filter_complex",
                                     filter,
                                     "-map",
                                     "0:v",
                                     "-map",
                                     "[a]",
                                     "-c:v",
                                     "copy",
                                     "-c:a",
                                     "aac",
                                     "-b:a",
                                     "192k",
                                     "-movflags",
                                     "+faststart",
                                     "-f",
                                     "mp4",
                                     output_.tempPath()};
    const int muxed = runProcess(argv);
    // The video without sound is removed whether or not adding the sound succeeded.
    std::remove(temp_.c_str());
    temp_.clear();
    if (muxed != 0) {
        error = "adding the sound track to the video failed (ffmpeg, see above)";
        output_.discard();
        return false;
    }
    return output_.commit(error);
}

} // namespace capture
