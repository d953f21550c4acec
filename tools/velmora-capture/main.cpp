// velmora-capture: renders the unchanged show frame by frame in virtual time,
// to a video with its music, to numbered PNG frames or to a storyboard.
//
// Policy. The show's own start-up and frame driver run as in a live run; only
// time is different: frame n is drawn at show time n / fps, set through the
// platform's virtual clock before the frame, so frameStep follows that clock
// and the silent audio device plays exactly the music of the elapsed time.
// There is no main loop: the capture calls onReshape once and then onDisplay
// for every frame itself. Each frame is read from the back buffer when the
// frame driver presents it: glutSwapBuffers is wrapped at link time
// (-Wl,--wrap=glutSwapBuffers). Frames that are not written (before --from,
// or between storyboard positions) still run, so every scene's state and the
// music reach later frames exactly as in a full capture, but with a zero-size
// scissor box nothing is drawn, which makes them cheap. The sound track is
// what the silent device mixes, taken from the audio stand-in's tap: its
// sample i sounds at show time i / 44100, in sync with the frames by
// construction.
//
// The flow, in runCapture: options, the outputs claimed, the display, the
// show started, the frames rendered, the outputs completed. The frame driver
// ends the show with exit(0) right after presenting a frame at the end of the
// show; the capture sees that frame coming (its music position) and leaves the
// frame driver from the swap before that call (ShowEnded), so the frames loop
// ends as any other capture does. The process then ends with _exit, leaving
// the show's objects alone as the show does at its end. Should the show end
// the process some other way (start-up without a display), an atexit handler
// completes or discards the outputs.
#include <GL/freeglut.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "Options.h"
#include "Png.h"
#include "Process.h"
#include "ShowParts.h"
#include "Storyboard.h"
#include "VelmoraVersion.h"
#include "Video.h"
#include "platform/virtual_time.h"
#include "shell/Shell.h"
#include "tools/common/OutputFile.h"
#include "timeline/FrameDriver.h"
#include "timeline/Show.h"

using namespace capture;

extern "C" void __real_glutSwapBuffers();

namespace {

double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Render and output time of the frames written in one part of the show.
struct PartStats {
    long frames = 0;
    double renderSum = 0, renderMax = 0, outputSum = 0;
};

// Everything the capture holds, from start to finish: one record, so that the
// swap wrap, the sound tap and the signal-free parts share it visibly.
struct Capture {
    Options opt;
    std::string startDir;  // where the capture was started (output paths)
    std::string soundFile; // the sound track being recorded (--video)
    FILE *sound = nullptr;
    bool soundFailed = false;
    pid_t xvfb = -1;
    bool rendering = false; // the show is started: the outputs are completed, not discarded
    bool finished = false;  // the outputs are complete (or discarded)

    // The frame being drawn.
    bool inFrame = false;
    bool keep = false;
    long frame = -1;
    double frameTime = 0;
    int32_t framePos = 0;
    double frameWallStart = 0;

    long firstIndex = 0;         // first frame written (--from)
    std::vector<double> targets; // music seconds still to reach (--at, storyboard)
    size_t nextTarget = 0;

    // The first frame that hears the music: its show time and position.
    bool synced = false;
    double syncTime = 0;
    int32_t syncPos = 0;

    long framesRun = 0, framesWritten = 0, firstWritten = -1;
    RgbImage image;
    std::vector<uint8_t> raw;
    VideoWriter video;
    FILE *index = nullptr;            // the stream of indexFile
    tools::OutputFile indexFile;      // --frames: DIR/frames.tsv
    tools::OutputFile storyboardFile; // --storyboard: claimed before rendering
    tools::OutputFile statsFile;      // --stats: claimed before rendering
    std::vector<StoryboardTile> tiles;
    std::string error; // first output error; ends the capture

    PartStats stats[kPartSlots]; // by partSlot
    double wallStart = 0, lastProgress = 0;
    bool progress = false;
};

Capture cap;
volatile sig_atomic_t interrupted = 0; // Ctrl-C or SIGTERM: end after this frame

// Thrown from the swap of the frame at which the frame driver ends the show,
// so that the capture, not the frame driver's exit, ends it.
struct ShowEnded {};

void onSignal(int) { interrupted = 1; }

std::string absolutePath(const std::string &path) {
    if (path.empty() || path[0] == '/') return path;
    return cap.startDir + "/" + path;
}

bool fileExists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool makeDirs(const std::string &path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Show time at which the show is expected to end (for the progress bar).
double expectedEnd() {
    double end;
    if (cap.synced) end = cap.syncTime + static_cast<double>(kShowEnd - cap.syncPos) / kBytesPerSecond;
    else end = (kMusicStartFrame - 1.0) / cap.opt.fps + static_cast<double>(kShowEnd) / kBytesPerSecond;
    if (cap.opt.to >= 0 && cap.opt.to < end) end = cap.opt.to;
    return end;
}

void showProgress(bool final) {
    if (!cap.progress) return;
    const double now = wallSeconds();
    if (!final && now - cap.lastProgress < 0.25) return;
    cap.lastProgress = now;
    const long total = std::max<long>(cap.framesRun, std::lround(expectedEnd() * cap.opt.fps) + 1);
    const double elapsed = now - cap.wallStart;
    const double rate = elapsed > 0 ? cap.framesRun / elapsed : 0;
    const double left = rate > 0 ? (total - cap.framesRun) / rate : 0;
    const int width = 30;
    const int done = static_cast<int>(width * static_cast<double>(cap.framesRun) / total);
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < done ? '#' : '-';
    bar[width] = 0;
    std::fprintf(stderr, "\r[%s] %ld/%ld frames  %.1f fps  %d:%02d left ", bar, cap.framesRun, total, rate,
                 static_cast<int>(left) / 60, static_cast<int>(left) % 60);
    if (final) std::fputc('\n', stderr);
}

// Writes the --stats file (claimed by prepare); false with `error` set.
bool writeStats(double elapsed, std::string &error) {
    if (cap.opt.statsPath.empty()) return true;
    FILE *f = cap.statsFile.stream();
    if (!f) {
        error = "cannot write " + absolutePath(cap.opt.statsPath);
        return false;
    }
    std::fprintf(f, "# %ld frames run, %ld written, %dx%d at %d fps, %.2f s wall, %.2f frames/s\n", cap.framesRun,
                 cap.framesWritten, cap.opt.width, cap.opt.height, cap.opt.fps, elapsed,
                 elapsed > 0 ? cap.framesRun / elapsed : 0.0);
    std::fprintf(f,
                 "# render: onDisplay until the frame is read back (after skipped frames it includes\n"
                 "# their queued work); output: handing the frame to the encoder or PNG file\n");
    std::fprintf(f, "window\tscenes\tframes\trender_ms_mean\trender_ms_max\toutput_ms_mean\n");
    PartStats all;
    size_t slotCount = 0;
    const size_t *slots = slotsInOrder(slotCount);
    for (size_t i = 0; i < slotCount; ++i) {
        const PartStats &s = cap.stats[slots[i]];
        if (s.frames == 0) continue;
        std::fprintf(f, "%s\t%s\t%ld\t%.3f\t%.3f\t%.3f\n", partName(slots[i]), partScenes(slots[i]).c_str(), s.frames,
                     1000 * s.renderSum / s.frames, 1000 * s.renderMax, 1000 * s.outputSum / s.frames);
        all.frames += s.frames;
        all.renderSum += s.renderSum;
        all.renderMax = std::max(all.renderMax, s.renderMax);
        all.outputSum += s.outputSum;
    }
    if (all.frames > 0)
        std::fprintf(f, "all\t-\t%ld\t%.3f\t%.3f\t%.3f\n", all.frames, 1000 * all.renderSum / all.frames,
                     1000 * all.renderMax, 1000 * all.outputSum / all.frames);
    return cap.statsFile.commit(error);
}

// Completes the output file (the video with its sound, the frames' index,
// the storyboard); false with `error` set when it or an earlier write failed.
bool completeOutput(const std::string &out, std::string &error) {
    error = cap.error;
    bool ok = error.empty();
    switch (cap.opt.output) {
        case Output::Video:
            if (cap.video.isOpen()) {
                // The sound up to the end of the last frame's time.
                platform::setVirtualTime(static_cast<double>(cap.frame + 1) / cap.opt.fps);
                if (std::fclose(cap.sound) != 0 || cap.soundFailed) {
                    ok = false;
                    if (error.empty()) error = "cannot write the sound track " + cap.soundFile;
                }
                cap.sound = nullptr;
                if (!cap.synced)
                    std::fprintf(stderr,
                                 "velmora-capture: the music never played in this range; "
                                 "the sound track is silent\n");
                const long long start = std::llround(static_cast<double>(std::max(cap.firstWritten, 0L)) *
                                                     VideoWriter::kAudioRate / cap.opt.fps);
                if (ok) ok = cap.video.finish(cap.soundFile, start, cap.framesWritten, error);
                else cap.video.abandon();
                std::remove(cap.soundFile.c_str());
            }
            break;
        case Output::Frames:
            // The index goes into place even after an error: it lists the
            // frames that were written.
            cap.index = nullptr;
            if (!cap.indexFile.commit(error) && ok) ok = false;
            break;
        case Output::Storyboard:
            if (ok && cap.tiles.empty()) {
                ok = false;
                error = "no frame reached the storyboard's positions";
            }
            if (ok)
                ok = writePng(cap.storyboardFile.stream(), out, makeStoryboard(cap.tiles, cap.opt.columns), error) &&
                     cap.storyboardFile.commit(error);
            break;
        default: break;
    }
    return ok;
}

// Completes every output, says how the capture went and stops the private
// display; the status to leave with (1 when an output failed). Once only.
int finish(int status, const char *why) {
    cap.finished = true;
    showProgress(true);
    std::fflush(stdout);
    if (why) std::fprintf(stderr, "velmora-capture: %s\n", why);
    const double elapsed = wallSeconds() - cap.wallStart;
    const std::string out = absolutePath(cap.opt.path);
    std::string error;
    bool ok = completeOutput(out, error);
    if (ok && cap.framesWritten == 0 && cap.opt.output != Output::Null) {
        ok = false;
        error = "no frame was written: the show ended before --from or the --at positions";
    }
    std::string statsError;
    if (!writeStats(elapsed, statsError)) {
        if (ok) error = statsError;
        else std::fprintf(stderr, "velmora-capture: %s\n", statsError.c_str());
        ok = false;
    }
    cap.storyboardFile.discard();
    cap.statsFile.discard();
    if (!ok) {
        std::fprintf(stderr, "velmora-capture: %s\n", error.c_str());
        if (status == 0) status = 1;
    }
    std::fprintf(stderr, "velmora-capture: %ld frames run (%.2f s of show), %ld written, in %.1f s (%.1f frames/s)",
                 cap.framesRun, cap.framesRun / static_cast<double>(cap.opt.fps), cap.framesWritten, elapsed,
                 elapsed > 0 ? cap.framesRun / elapsed : 0.0);
    if (ok && cap.opt.output != Output::Null && cap.framesWritten > 0) std::fprintf(stderr, "; wrote %s", out.c_str());
    std::fprintf(stderr, "\n");
    if (cap.xvfb > 0) stopProcess(cap.xvfb);
    cap.xvfb = -1;
    return status;
}

// Called by the audio stand-in with every buffer the silent device mixes.
void recordSound(const int16_t *samples, int frames, void *) {
    if (!cap.sound || cap.soundFailed) return;
    const size_t n = static_cast<size_t>(frames) * 2;
    if (std::fwrite(samples, sizeof(int16_t), n, cap.sound) != n) cap.soundFailed = true;
}

// Output of one frame that is to be written; false on an output error.
bool writeFrame() {
    const long n = cap.frame;
    std::string error;
    switch (cap.opt.output) {
        case Output::Video:
            if (!cap.video.write(cap.image, error)) cap.error = error;
            break;
        case Output::Frames: {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%06ld.png", n);
            const std::string path = absolutePath(cap.opt.path) + "/" + name;
            if (!writePng(path, cap.image, error)) {
                cap.error = error;
                break;
            }
            std::fprintf(cap.index, "%s\t%ld\t%.6f\t%ld\t%s\n", name, n, cap.frameTime, static_cast<long>(cap.framePos),
                         partName(partSlot(cap.framePos)));
            break;
        }
        case Output::Storyboard: cap.tiles.push_back({cap.image, cap.framePos, n}); break;
        default: break;
    }
    return cap.error.empty();
}

// Reads the back buffer into cap.image, top row first, leaving the pixel
// transfer state as the show had it.
void readFrame() {
    GLint readBuffer = GL_BACK, alignment = 4;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const int w = cap.opt.width, h = cap.opt.height;
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, cap.raw.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glReadBuffer(static_cast<GLenum>(readBuffer));
    const size_t row = static_cast<size_t>(w) * 3;
    for (int y = 0; y < h; ++y) std::memcpy(cap.image.at(0, y), &cap.raw[static_cast<size_t>(h - 1 - y) * row], row);
}

// Whether frame n (show time t, music position pos) is written.
bool frameWanted(long n, int32_t pos) {
    if (n < cap.firstIndex) return false;
    const bool targeted = cap.opt.output == Output::Storyboard || !cap.opt.at.empty();
    if (!targeted) return true;
    bool hit = false;
    while (cap.nextTarget < cap.targets.size() && pos >= std::llround(cap.targets[cap.nextTarget] * kBytesPerSecond)) {
        hit = true;
        ++cap.nextTarget;
    }
    return hit;
}

bool targetsLeft() {
    const bool targeted = cap.opt.output == Output::Storyboard || !cap.opt.at.empty();
    return !targeted || cap.nextTarget < cap.targets.size();
}

} // namespace

// The frame driver presents its frame: read it back before the real swap.
// Swaps outside a captured frame (start-up blanks both buffers) pass through;
// frames that are not written drew nothing and are not presented. Only a
// frame that reached its output counts as written.
extern "C" void __wrap_glutSwapBuffers() {
    if (!cap.inFrame) {
        __real_glutSwapBuffers();
        return;
    }
    if (cap.keep) {
        readFrame();
        const double rendered = wallSeconds();
        if (writeFrame()) {
            if (cap.firstWritten < 0) cap.firstWritten = cap.frame;
            ++cap.framesWritten;
        }
        PartStats &s = cap.stats[partSlot(cap.framePos)];
        ++s.frames;
        s.renderSum += rendered - cap.frameWallStart;
        s.renderMax = std::max(s.renderMax, rendered - cap.frameWallStart);
        s.outputSum += wallSeconds() - rendered;
        __real_glutSwapBuffers();
    }
    // The frame driver reads the same position and exits after this swap.
    if (cap.framePos >= kShowEnd) throw ShowEnded{};
}

namespace {

// Sets the window to the capture size (only when it differs from the show's
// 640 x 480): GLUT applies a new size only while it handles events, so the
// capture handles them here with harmless callbacks in place.
bool resizeWindow(int w, int h) {
    if (glutGet(GLUT_WINDOW_WIDTH) == w && glutGet(GLUT_WINDOW_HEIGHT) == h) return true;
    glutDisplayFunc([] {});
    glutReshapeFunc([](int, int) {});
    glutReshapeWindow(w, h);
    const double until = wallSeconds() + 30; // generous: a loaded machine
    while (wallSeconds() < until && (glutGet(GLUT_WINDOW_WIDTH) != w || glutGet(GLUT_WINDOW_HEIGHT) != h)) {
        glutMainLoopEvent();
        usleep(1000);
    }
    if (glutGet(GLUT_WINDOW_WIDTH) != w || glutGet(GLUT_WINDOW_HEIGHT) != h) {
        std::fprintf(stderr,
                     "velmora-capture: the window stays %dx%d on this display, not %dx%d "
                     "(unset DISPLAY to capture on a private Xvfb)\n",
                     glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT), w, h);
        return false;
    }
    // Mesa gives the drawable buffers of the new size only at the next swap.
    // Until then the frames would be drawn into the corner of the old, larger
    // buffers, which rounds a little differently: a capture that skips frames
    // (and so presents none) would not match one that presents them all.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    __real_glutSwapBuffers();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return true;
}

// Leaves nothing behind when the capture ends before its frames run.
void abandon() {
    if (cap.finished) return;
    cap.video.abandon();
    if (cap.sound) std::fclose(cap.sound);
    cap.sound = nullptr;
    if (!cap.soundFile.empty()) std::remove(cap.soundFile.c_str());
    cap.index = nullptr;
    cap.indexFile.discard();
    cap.storyboardFile.discard();
    cap.statsFile.discard();
    if (cap.xvfb > 0) stopProcess(cap.xvfb);
    cap.xvfb = -1;
}

int fail(const std::string &message) {
    std::fprintf(stderr, "velmora-capture: %s\n", message.c_str());
    abandon();
    return 1;
}

// Checks the data folder and prepares the outputs, before anything starts.
bool prepare(std::string &error) {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) {
        error = "cannot read the current folder";
        return false;
    }
    cap.startDir = buf;
    if (!cap.opt.dataDir.empty() && chdir(absolutePath(cap.opt.dataDir).c_str()) != 0) {
        error = "cannot enter the data folder " + cap.opt.dataDir + ": " + std::strerror(errno);
        return false;
    }
    if (!getcwd(buf, sizeof buf)) {
        error = "cannot read the data folder";
        return false;
    }
    const std::string data = buf;
    for (const char *name : {"demo.taa", "kvor.mp3"})
        if (!fileExists(name)) {
            error = std::string(name) + " is not in " + data +
                    ": run the capture in the show's data folder (build/data) or give --data DIR";
            return false;
        }
    const std::string out = absolutePath(cap.opt.path);
    if (cap.opt.output == Output::Frames) {
        if (!makeDirs(out)) {
            error = "cannot create the folder " + out;
            return false;
        }
        if (!cap.indexFile.open(out + "/frames.tsv", tools::Existing::replace, error)) return false;
        cap.index = cap.indexFile.stream();
        if (!cap.index) {
            error = "cannot write in " + out;
            return false;
        }
        std::fprintf(cap.index, "file\tframe\tshow_time\tmusic_pos\twindow\n");
    }
    if (cap.opt.output == Output::Video) {
        if (!cap.video.open(out, cap.opt.width, cap.opt.height, cap.opt.fps, error)) return false;
        // The sound track is recorded in a file of the capture's own beside the video.
        const int fd = tools::createScratchFile(out, cap.soundFile, error);
        cap.sound = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        if (!cap.sound) {
            if (fd >= 0) error = "cannot write " + cap.soundFile;
            if (fd >= 0) close(fd);
            return false;
        }
    }
    if (cap.opt.output == Output::Storyboard) {
        if (!cap.storyboardFile.open(out, tools::Existing::replace, error)) return false;
        if (cap.opt.at.empty())
            for (long k = 0, n = storyboardPositions(cap.opt.every); k < n; ++k)
                cap.targets.push_back(cap.opt.every * static_cast<double>(k));
    }
    if (!cap.opt.statsPath.empty() &&
        !cap.statsFile.open(absolutePath(cap.opt.statsPath), tools::Existing::replace, error))
        return false;
    if (!cap.opt.at.empty()) cap.targets = cap.opt.at;
    return true;
}

// The process ends without the capture's own say (the show's exit, or
// start-up finding no display): complete the outputs of a started capture,
// or leave nothing behind.
void onProcessExit() {
    if (cap.finished) return;
    if (cap.rendering) {
        const int status = finish(0, nullptr);
        std::fflush(nullptr);
        _exit(status);
    }
    abandon();
}

// Starts a private Xvfb when there is no display; false with `error`.
bool openDisplay(std::string &error) {
    const char *display = std::getenv("DISPLAY");
    if (display && *display) return true;
    cap.xvfb = startXvfb(cap.opt.width, cap.opt.height, error);
    if (cap.xvfb < 0) return false;
    std::fprintf(stderr,
                 "velmora-capture: no display: rendering on a private Xvfb server %s "
                 "(Mesa's software renderer), stopped when the capture ends\n",
                 std::getenv("DISPLAY"));
    return true;
}

// The show's own start-up in virtual time, in a window of the capture size;
// false when the window cannot take that size (said on standard error).
bool startShow() {
    platform::enableVirtualTime();
    if (cap.opt.output == Output::Video) platform::setAudioTap(recordSound, nullptr);
    char program[] = "velmora-capture";
    char *showArgv[] = {program, nullptr};
    startUp(1, showArgv);
    if (!resizeWindow(cap.opt.width, cap.opt.height)) return false;
    onReshape(cap.opt.width, cap.opt.height);
    cap.image = RgbImage(cap.opt.width, cap.opt.height);
    cap.raw.resize(cap.image.pixels.size());
    cap.firstIndex = static_cast<long>(std::ceil(cap.opt.from * cap.opt.fps - 1e-6));
    cap.progress = !cap.opt.quiet && isatty(2);
    cap.rendering = true;
    return true;
}

// How the frames loop ended: the status and, when it says more than the
// summary, why.
struct Ending {
    int status;
    const char *why;
};

// Runs one frame of the show; false when the show ended with it.
bool renderFrame(long n, double t, int32_t pos) {
    cap.frame = n;
    cap.frameTime = t;
    cap.framePos = pos;
    cap.keep = frameWanted(n, pos);
    if (!cap.keep) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 0, 0);
    }
    cap.inFrame = true;
    cap.frameWallStart = wallSeconds();
    ++cap.framesRun;
    bool goesOn = true;
    try {
        onDisplay();
    } catch (const ShowEnded &) { goesOn = false; }
    cap.inFrame = false;
    if (!cap.keep) {
        glDisable(GL_SCISSOR_TEST);
        glScissor(0, 0, cap.opt.width, cap.opt.height);
    }
    return goesOn;
}

// Frame after frame from show time 0, until the show ends or the capture
// stops (--to, the last --at position, an output error, Ctrl-C).
Ending renderFrames() {
    cap.wallStart = wallSeconds();
    for (long n = 0;; ++n) {
        const double t = static_cast<double>(n) / cap.opt.fps;
        if (interrupted) return {130, "interrupted: the outputs hold the frames so far"};
        if (cap.opt.to >= 0 && t >= cap.opt.to - 1e-9) return {0, nullptr};
        if (!targetsLeft()) return {0, nullptr};
        if (!cap.error.empty()) return {1, nullptr};
        platform::setVirtualTime(t);
        const int32_t pos = musicPlayer.position();
        if (!cap.synced && pos > 0) {
            cap.synced = true;
            cap.syncTime = t;
            cap.syncPos = pos;
        }
        if (!cap.synced && n > kMusicStartFrame + 10 && cap.opt.to < 0)
            return {1,
                    "the music is not playing (is kvor.mp3 a playable MP3?), so the show would "
                    "never end: give --to SECONDS to capture anyway"};
        if (t > 3600) return {1, "the show has not ended after an hour of show time"};
        if (!renderFrame(n, t, pos)) return {0, nullptr}; // the show's end
        showProgress(false);
    }
}

int runCapture(int argc, char **argv) {
    if (answerVersion("velmora-capture", argc, argv)) return 0;
    std::string error;
    if (!parseOptions(argc, argv, cap.opt, error)) {
        std::fprintf(stderr, "velmora-capture: %s\n%s", error.c_str(), usageText());
        return 2;
    }
    if (cap.opt.help) {
        std::fputs(usageText(), stdout);
        return 0;
    }
    signal(SIGPIPE, SIG_IGN);
    if (!prepare(error)) return fail(error);
    if (!openDisplay(error)) return fail(error);
    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    std::atexit(onProcessExit);
    if (!startShow()) {
        abandon();
        return 1;
    }
    const Ending ending = renderFrames();
    return finish(ending.status, ending.why);
}

} // namespace

// The show's objects stay as they are (the show never destroys them at its
// end either), so the process leaves with _exit once the outputs are complete.
int main(int argc, char **argv) {
    int status;
    try {
        status = runCapture(argc, argv);
    } catch (const std::exception &e) { status = fail(std::string("stopped: ") + e.what()); }
    cap.finished = true;
    std::fflush(nullptr);
    _exit(status);
}
