// velmora-rehearse: the unchanged show in a window with its music, with the
// controls of a sync rehearsal: pause, jumps by bar, beat and cue, a loop and
// an overlay that says where in the music and the schedule the show is.
//
// Policy. Playing, the show runs as it does live: its own frame driver
// (onDisplay) draws each frame from the position of the music heard on the
// normal audio output, and frameStep follows the time that passes. A jump
// (a key, --at, a loop's restart) must show the frame the show draws at that
// moment had it played from the start, as velmora-capture renders it at
// kFps frames a second, byte for byte, because that is the frame the
// sync is judged by. So a jump replays the show from the start (or from the
// exact frame it shows, when the jump goes forward from one) in the
// capture's time: frame k at show time k / kFps on the platform's virtual
// clock, the music position of frame k set on the paused music channel, and
// only the scenes' updates run (no drawing; two kinds of state that move in a
// draw are moved here, see stepFrame). The last two frames are drawn by the
// frame driver, the one before under a zero-size scissor box (its drawing
// leaves the GL state the shown frame starts from). The scenes start each
// replay from their state at the end of start-up, taken once (ShowState).
//
// The clock. Virtual time is turned on after start-up, once the music's
// output is open: from then on the frame clock reads the time this program
// sets, the capture's during a replay and the wall clock's passing while
// playing. The music's output stops while paused and during a replay.
//
// The frame driver presents through glutSwapBuffers, wrapped at link time as
// in the capture: the wrap keeps the finished frame (for a pause and for
// --dump), draws the overlay over it, and leaves the frame driver before its
// exit at the show's end, so that the rehearsal stops there instead.
#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#endif
#include <GL/freeglut.h>
#ifndef _WIN32
#include <GL/glx.h>
#include <X11/Xutil.h>
#endif
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Options.h"
#include "Replay.h"
#ifndef _WIN32
#include "Png.h"
#endif
#include "ShowState.h"
#include "Timing.h"
#include "VelmoraVersion.h"
#include "audio/MusicPlayer.h"
#include "platform/bass.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/virtual_time.h"
#include "scenes/BlueStarScene.h"
#include "shell/BuildSettings.h"
#include "shell/Helpers.h"
#include "shell/Shell.h"
#include "timeline/FrameDriver.h"
#include "timeline/Roster.h"
#include "timeline/Schedule.h"
#include "timeline/Show.h"
#include "timeline/TitleSequence.h"

using namespace rehearse;

extern "C" void __real_glutSwapBuffers();

namespace {

constexpr int kWidth = 640, kHeight = 480;
// Frames between snapshots: 5 s of show, so a jump replays at most that.
constexpr long kSnapshotEvery = 300;

double cpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct ShowEnded {};

struct Rehearsal {
    Options opt;
    // Snapshot i: the show before capture frame i x kSnapshotEvery; 0 is
    // the show as start-up left it. Taken as replays pass them.
    std::vector<ShowState> snapshots;

    bool playing = false;
    bool outputRunning = false;
    int32_t cursor = 0;    // where the controls move from while paused: the last jump's target
    long exactFrame = -1;  // the capture frame the scenes are exactly at, -1 after a live frame
    bool jumpPending = false;
    int32_t jumpTarget = 0;
    bool resumeAfterJump = false;
    const char *jumpWhy = "jump";

    bool loopStartSet = false, loopEndSet = false;
    int32_t loopStart = 0, loopEnd = 0;
    bool overlay = false;

    // The frame being drawn by the frame driver.
    bool inFrame = false;
    bool hidden = false;  // drawn under a zero-size scissor box, not presented
    int32_t framePos = 0; // its music position
    long frame = -1;      // its capture frame, -1 for a live frame
    bool ended = false;   // the show reached its end in this frame

    // The last frame presented, as the show drew it (no overlay).
    std::vector<uint8_t> held;
    int32_t heldPos = 0;
    double heldPosReadAt = 0; // wall time its music position was read
    double framePosReadAt = 0;
    double eventSince = 0; // at the last pause or resume: seconds since heldPos was read
    long heldFrame = -1;
    bool presentAgain = false, presentNow = false;
    double lastPresentAgain = 0;

    // Live time: show time and wall time when play last resumed.
    double showTimeAtResume = 0, wallAtResume = 0;
    double fps = 0;
    double fpsSince = 0;
    long fpsFrames = 0;

    // --dump.
    FILE *index = nullptr;
    long dumped = 0;

    // Figures of the last jump.
    double lastJumpSeconds = 0, lastJumpCpu = 0;
    long lastJumpFrames = 0;
};

Rehearsal R;

// ---- the music's output -------------------------------------------------------

void stopOutput() {
    if (R.outputRunning) BASS_Stop();
    R.outputRunning = false;
}

// Runs the output once the show's music is meant to play (after frame
// kMusicStartFrame - 1 has been presented): the channel plays from where a
// jump put it, looping as the show plays it.
void startOutputIfDue() {
    if (R.outputRunning || !R.playing || frameCount < schedule::kMusicStartFrame) return;
    if (musicPlayer.kind == MusicPlayer::kStream) BASS_StreamPlay(musicPlayer.channel, 0, 4);
    BASS_Start();
    R.outputRunning = true;
}

// ---- frames -------------------------------------------------------------------

void readBack(std::vector<uint8_t> &pixels, GLenum buffer) {
    GLint readBuffer = GL_BACK, alignment = 4;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glReadBuffer(buffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    pixels.resize(static_cast<size_t>(kWidth) * kHeight * 3);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glReadBuffer(static_cast<GLenum>(readBuffer));
}

// What the window shows on the screen, read from the display server (bottom
// row first, as readBack gives it): the picture the viewer sees, whatever
// the GL buffers hold.
#ifdef _WIN32
// Windows: the window's client area as the desktop shows it, copied through
// GDI (the front buffer after a swap is not the program's to read).
void readScreen(std::vector<uint8_t> &pixels) {
    glFinish();
    pixels.assign(static_cast<size_t>(kWidth) * kHeight * 3, 0);
    const HWND window = WindowFromDC(wglGetCurrentDC());
    if (!window) return;
    const HDC screen = GetDC(window);
    if (!screen) return;
    const HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = kHeight; // bottom row first, as readBack gives it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    const HBITMAP bitmap = memory ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (bitmap) {
        const HGDIOBJ old = SelectObject(memory, bitmap);
        if (BitBlt(memory, 0, 0, kWidth, kHeight, screen, 0, 0, SRCCOPY)) {
            GdiFlush();
            // Rows of a 24-bit DIB are padded to 4 bytes; 640 x 3 already is.
            const uint8_t *in = static_cast<const uint8_t *>(bits);
            for (size_t i = 0; i < pixels.size(); i += 3) {
                pixels[i] = in[i + 2];
                pixels[i + 1] = in[i + 1];
                pixels[i + 2] = in[i];
            }
        }
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    if (memory) DeleteDC(memory);
    ReleaseDC(window, screen);
}
#else
void readScreen(std::vector<uint8_t> &pixels) {
    glFinish();
    Display *display = glXGetCurrentDisplay();
    const GLXDrawable window = glXGetCurrentDrawable();
    pixels.assign(static_cast<size_t>(kWidth) * kHeight * 3, 0);
    if (!display || !window) return;
    XSync(display, False);
    XImage *image = XGetImage(display, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    if (!image) return;
    auto channel = [](unsigned long pixel, unsigned long mask) {
        if (!mask) return 0u;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        const unsigned long max = mask >> shift;
        return static_cast<unsigned>(((pixel & mask) >> shift) * 255 / max);
    };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            uint8_t *out = &pixels[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 3];
            out[0] = static_cast<uint8_t>(channel(p, image->red_mask));
            out[1] = static_cast<uint8_t>(channel(p, image->green_mask));
            out[2] = static_cast<uint8_t>(channel(p, image->blue_mask));
        }
    XDestroyImage(image);
}
#endif

#ifdef _WIN32
// The Windows build has no PNG library: its frames are binary PPM files.
constexpr const char *kDumpExtension = "ppm";
bool writeDumpFile(const std::string &path, const std::vector<uint8_t> &pixels, std::string &error) {
    FILE *file = platform::openStream(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    std::fprintf(file, "P6\n%d %d\n255\n", kWidth, kHeight);
    const size_t row = static_cast<size_t>(kWidth) * 3;
    bool ok = true;
    for (int y = kHeight - 1; y >= 0 && ok; --y)
        ok = std::fwrite(&pixels[static_cast<size_t>(y) * row], 1, row, file) == row;
    if (std::fclose(file) != 0 || !ok) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
#else
constexpr const char *kDumpExtension = "png";
bool writeDumpFile(const std::string &path, const std::vector<uint8_t> &pixels, std::string &error) {
    capture::RgbImage image(kWidth, kHeight);
    const size_t row = static_cast<size_t>(kWidth) * 3;
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(image.at(0, y), &pixels[static_cast<size_t>(kHeight - 1 - y) * row], row);
    return capture::writePng(path, image, error);
}
#endif

// Writes `pixels` (bottom row first) as DIR/NNNN-EVENT.png (.ppm on Windows)
// with its line in DIR/frames.tsv.
void dump(const char *event, const std::vector<uint8_t> &pixels, long frame, int32_t framePos) {
    if (!R.index) return;
    char name[64];
    std::snprintf(name, sizeof name, "%04ld-%s.%s", R.dumped++, event, kDumpExtension);
    std::string error;
    if (!writeDumpFile(R.opt.dumpDir + "/" + name, pixels, error))
        std::fprintf(stderr, "velmora-rehearse: %s\n", error.c_str());
    size_t snapshotBytes = 0;
    for (const ShowState &s : R.snapshots) snapshotBytes += s.bytes();
    std::fprintf(R.index, "%s\t%s\t%ld\t%ld\t%ld\t%.3f\t%.3f\t%ld\t%zu\t%zu\t%.3f\n", name, event, frame,
                 static_cast<long>(framePos), static_cast<long>(musicPlayer.position()), R.lastJumpSeconds * 1000,
                 R.lastJumpCpu * 1000, R.lastJumpFrames, R.snapshots.size(), snapshotBytes,
                 R.eventSince * 1000);
    std::fflush(R.index);
}

// Draws the overlay over the back buffer, leaving every GL state as it was.
void drawOverlay(int32_t pos) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    OverlayState state;
    state.playing = R.playing;
    state.frame = R.heldFrame;
    state.fps = R.fps;
    state.frameStep = frameStep;
    state.loopStartSet = R.loopStartSet;
    state.loopEndSet = R.loopEndSet;
    state.loopStart = R.loopStart;
    state.loopEnd = R.loopEnd;
    const std::vector<std::string> lines = overlayLines(pos, state);
    const int lineHeight = 15;
    const int boxTop = kHeight - 4, boxBottom = boxTop - lineHeight * static_cast<int>(lines.size()) - 6;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0, 0, 0, 0.6f);
    glRecti(4, boxBottom, kWidth - 4, boxTop);
    glDisable(GL_BLEND);
    glColor3f(1.0f, 1.0f, 0.6f);
    for (size_t i = 0; i < lines.size(); ++i) {
        glRasterPos2i(10, boxTop - lineHeight * static_cast<int>(i + 1));
        glutBitmapString(GLUT_BITMAP_8_BY_13, reinterpret_cast<const unsigned char *>(lines[i].c_str()));
    }
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopClientAttrib();
    glPopAttrib();
}

// Presents the held frame again (paused: the overlay changed, or the window
// system asked for the picture).
void presentHeld() {
    if (R.held.empty()) return;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_FOG);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_SCISSOR_TEST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRasterPos2i(0, 0);
    glDrawPixels(kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, R.held.data());
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopClientAttrib();
    glPopAttrib();
    if (R.overlay) drawOverlay(R.heldPos);
    __real_glutSwapBuffers();
}

} // namespace

// The frame driver presents its frame: keep it, draw the overlay, present.
// Frames drawn under the zero-size scissor box are not presented. The frame
// at which the frame driver would end the show is left by throwing.
extern "C" void __wrap_glutSwapBuffers() {
    if (!R.inFrame) {
        __real_glutSwapBuffers();
        return;
    }
    if (!R.hidden) {
        readBack(R.held, GL_BACK);
        R.heldPos = R.framePos;
        R.heldPosReadAt = R.framePosReadAt;
        R.heldFrame = R.frame;
        if (R.overlay) drawOverlay(R.framePos);
        __real_glutSwapBuffers();
    }
    if (R.framePos >= schedule::kShowEnd || musicPlayer.position() >= schedule::kShowEnd) {
        R.ended = true;
        throw ShowEnded{};
    }
}

namespace {

// Runs the frame driver for one frame; false when the show ended with it.
bool drawFrame(long frame, int32_t pos, bool hidden) {
    R.frame = frame;
    R.framePos = pos;
    R.hidden = hidden;
    if (hidden) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 0, 0);
    }
    R.inFrame = true;
    bool goesOn = true;
    try {
        onDisplay();
    } catch (const ShowEnded &) { goesOn = false; }
    R.inFrame = false;
    if (hidden) {
        glDisable(GL_SCISSOR_TEST);
        glScissor(0, 0, kWidth, kHeight);
    }
    return goesOn;
}

void pollEvents();

// Brings the show to capture frame `target` and presents it. False when a
// key asked for another jump (or the show ended) on the way. Starts from the
// exact frame shown when the jump goes forward from it, else from the latest
// snapshot before the target; takes the snapshots it passes that are missing.
bool replayTo(long target) {
    const double began = wallSeconds(), cpuBegan = cpuSeconds();
    long from;
    const size_t snapshot = std::min(R.snapshots.size() - 1, static_cast<size_t>(std::max(0L, target - 1) / kSnapshotEvery));
    if (R.exactFrame >= 0 && R.exactFrame < target &&
        R.exactFrame + 1 >= static_cast<long>(snapshot) * kSnapshotEvery) {
        from = R.exactFrame + 1;
    } else {
        R.snapshots[snapshot].restore();
        from = static_cast<long>(snapshot) * kSnapshotEvery;
    }
    R.exactFrame = -1;
    auto takeSnapshot = [](long k) {
        if (k % kSnapshotEvery == 0 && static_cast<size_t>(k / kSnapshotEvery) == R.snapshots.size())
            R.snapshots.emplace_back().take();
    };
    long k = from;
    for (; k < target - 1; ++k) {
        takeSnapshot(k);
        placeFrame(k);
        stepFrame();
        if ((k & 31) == 31) {
            R.exactFrame = k;
            pollEvents();
            if (R.jumpPending) return false;
            R.exactFrame = -1;
        }
    }
    for (; k <= target; ++k) {
        takeSnapshot(k);
        placeFrame(k);
        R.framePosReadAt = wallSeconds();
        if (!drawFrame(k, framePosition(k), k < target)) return false;
    }
    R.exactFrame = target;
    R.lastJumpSeconds = wallSeconds() - began;
    R.lastJumpCpu = cpuSeconds() - cpuBegan;
    R.lastJumpFrames = target + 1 - from;
    return true;
}

void resume() {
    R.playing = true;
    R.showTimeAtResume = platform::virtualTime();
    R.wallAtResume = wallSeconds();
    R.fpsSince = R.wallAtResume;
    R.fpsFrames = 0;
    startOutputIfDue();
}

// Pauses where the music is heard: a stopped output counts everything it
// mixed as played, which runs ahead of the ear by the output's buffer, so
// the channel is put back to the position heard, where play resumes.
void pause() {
    const int32_t heard = musicPlayer.position();
    R.eventSince = wallSeconds() - R.heldPosReadAt;
    const bool wasRunning = R.outputRunning;
    stopOutput();
    if (wasRunning && heard >= 0) platform::setChannelPosition(musicPlayer.channel, static_cast<DWORD>(heard));
    R.playing = false;
    R.cursor = R.heldPos;
    if (R.overlay) presentHeld(); // the overlay says paused
    if (R.index) {
        std::vector<uint8_t> shown;
        readScreen(shown);
        dump("pause", shown, R.heldFrame, R.heldPos);
    }
}

// Carries out the pending jump: the exact frame at its target, then play
// goes on if it was going.
void jump() {
    while (R.jumpPending) {
        R.jumpPending = false;
        const int32_t target = std::clamp(R.jumpTarget, 0, lastPosition());
        const char *why = R.jumpWhy;
        stopOutput();
        R.cursor = target; // keys pressed during the replay move on from here
        if (!replayTo(frameAt(target))) continue;
        dump(why, R.held, R.heldFrame, R.heldPos);
        if (R.resumeAfterJump) resume();
        else R.playing = false;
    }
}

void requestJump(int32_t target, const char *why) {
    R.resumeAfterJump = R.jumpPending ? R.resumeAfterJump : R.playing;
    R.jumpPending = true;
    R.jumpTarget = std::clamp(target, 0, lastPosition());
    R.jumpWhy = why;
    R.playing = false;
}

// Where the controls move from: the pending jump's target, the position of
// the paused frame, or the music playing.
int32_t here() {
    if (R.jumpPending) return R.jumpTarget;
    if (!R.playing) return R.cursor;
    return R.heldPos;
}

void quit() {
    BASS_Stop();
    BASS_Free();
    if (R.index) std::fclose(R.index);
    std::fflush(nullptr);
    _exit(0);
}

void onKey(unsigned char key, int, int) {
    switch (key) {
        case 27: quit(); break;
        case ' ':
            if (R.jumpPending) R.resumeAfterJump = !R.resumeAfterJump;
            else if (R.playing) pause();
            else {
                if (R.index) {
                    std::vector<uint8_t> shown;
                    R.eventSince = 0;
                    readScreen(shown);
                    dump("resume", shown, R.heldFrame, R.heldPos);
                }
                resume();
            }
            break;
        case '[':
            R.loopStart = here();
            R.loopStartSet = true;
            R.presentNow = true;
            break;
        case ']':
            R.loopEnd = here();
            R.loopEndSet = true;
            R.presentNow = true;
            break;
        case 8: // Backspace
            R.loopStartSet = R.loopEndSet = false;
            R.presentNow = true;
            break;
        case 'o':
        case 'O':
            R.overlay = !R.overlay;
            R.presentNow = true;
            break;
        default: break;
    }
}

void onSpecialKey(int key, int, int) {
    const bool shift = (glutGetModifiers() & GLUT_ACTIVE_SHIFT) != 0;
    int32_t target = 0;
    if (jumpForKey(key, shift, here(), target)) requestJump(target, "jump");
}

void onShowDisplay() { R.presentAgain = true; }

void onReshapeKeep(int, int) {
    // The window keeps the show's size: a rehearsal compares frames.
    onReshape(kWidth, kHeight);
}

void pollEvents() { glutMainLoopEvent(); }

// One live frame at the time that has passed since play resumed.
void liveFrame() {
    const double now = wallSeconds();
    platform::placeVirtualTime(R.showTimeAtResume + (now - R.wallAtResume));
    R.exactFrame = -1;
    R.framePosReadAt = wallSeconds();
    if (!drawFrame(-1, musicPlayer.position(), false)) {
        // The show's end: the rehearsal holds its last frame.
        stopOutput();
        R.playing = false;
        R.cursor = R.heldPos;
        dump("end", R.held, R.heldFrame, R.heldPos);
        return;
    }
    startOutputIfDue();
    ++R.fpsFrames;
    if (now - R.fpsSince >= 0.5) {
        R.fps = R.fpsFrames / (now - R.fpsSince);
        R.fpsSince = now;
        R.fpsFrames = 0;
    }
    if (R.loopStartSet && R.loopEndSet && R.loopStart < R.loopEnd && R.heldPos >= R.loopEnd)
        requestJump(R.loopStart, "loop");
}

[[noreturn]] void run() {
    double lastFrame = 0;
    for (;;) {
        pollEvents();
        if (R.jumpPending) {
            jump();
            continue;
        }
        if (!R.playing) {
            const double now = wallSeconds();
            // The show's timer asks for a frame every 5 ms, and a display
            // callback cannot tell that from the window system's asking: the
            // held frame goes out again at most 4 times a second, at once
            // after a key changed what the overlay says.
            if (R.presentNow || (R.presentAgain && now - R.lastPresentAgain > 0.25)) {
                R.presentNow = false;
                R.presentAgain = false;
                R.lastPresentAgain = now;
                presentHeld();
            }
            usleep(5000);
            continue;
        }
        // At most one frame every 5 ms, as the show's timer asks for them.
        const double wait = lastFrame + 0.005 - wallSeconds();
        if (wait > 0) usleep(static_cast<useconds_t>(wait * 1e6));
        lastFrame = wallSeconds();
        liveFrame();
    }
}

bool isRegularFile(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The working folder in UTF-8, as the arguments are (platform/files.h).
std::string workingFolder() {
#ifdef _WIN32
    wchar_t buf[4096];
    return _wgetcwd(buf, 4096) ? platform::utf8Name(buf) : ".";
#else
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : ".";
#endif
}

bool isAbsolute(const std::string &path) {
#ifdef _WIN32
    return path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':');
#else
    return path[0] == '/';
#endif
}

int fail(const std::string &message, int status) {
    std::fprintf(stderr, "velmora-rehearse: %s\n", message.c_str());
    return status;
}

int start(int argc, char **argv) {
    platform::useUtf8Arguments(argc, argv);
    if (answerVersion("velmora-rehearse", argc, argv)) return 0;
    std::string error;
    if (!parseOptions(argc, argv, R.opt, error)) {
        std::fprintf(stderr, "velmora-rehearse: %s\n%s", error.c_str(), usageText());
        return 2;
    }
    if (R.opt.help) {
        std::fputs(usageText(), stdout);
        return 0;
    }
    const std::string startDir = workingFolder();
    if (!R.opt.dumpDir.empty() && !isAbsolute(R.opt.dumpDir)) R.opt.dumpDir = startDir + "/" + R.opt.dumpDir;
    if (!R.opt.dataDir.empty() && !platform::enterFolder(R.opt.dataDir.c_str()))
        return fail("cannot enter the data folder " + R.opt.dataDir + ": " + std::strerror(errno), 1);
    for (const char *name : {"demo.taa", "kvor.mp3"})
        if (!isRegularFile(name))
            return fail(std::string(name) + " is not in " + workingFolder() +
                            ": run it in the show's data folder (build/data) or give --data DIR",
                        1);
    if (!R.opt.dumpDir.empty()) {
#ifdef _WIN32
        _wmkdir(platform::wideName(R.opt.dumpDir).c_str());
#else
        mkdir(R.opt.dumpDir.c_str(), 0755);
#endif
        const std::string path = R.opt.dumpDir + "/frames.tsv";
        R.index = platform::openStream(path.c_str(), "w");
        if (!R.index) return fail("cannot write " + path + ": " + std::strerror(errno), 1);
        std::fprintf(R.index, "file\tevent\tframe\tframe_pos\taudio_pos\tjump_ms\tjump_cpu_ms\tjump_frames\tsnapshots\tsnapshot_bytes\tsince_frame_ms\n");
    }

    char program[] = "velmora-rehearse";
    char *showArgv[] = {program, nullptr};
    BuildSettings settings; // the windowed show's, named for messages
    settings.name = "velmora-rehearse";
    startUp(1, showArgv, settings);
    platform::enableVirtualTime();
    glutDisplayFunc(onShowDisplay);
    glutReshapeFunc(onReshapeKeep);
    glutKeyboardFunc(onKey);
    glutSpecialFunc(onSpecialKey);
    glutSetCursor(GLUT_CURSOR_INHERIT);
    onReshape(kWidth, kHeight);
    R.snapshots.emplace_back().take();
    R.overlay = R.opt.overlay;
    if (R.opt.loop) {
        R.loopStart = R.opt.loopStart;
        R.loopEnd = R.opt.loopEnd;
        R.loopStartSet = R.loopEndSet = true;
    }
    R.playing = !R.opt.paused;
    requestJump(R.opt.atGiven ? R.opt.at : R.opt.loop ? R.opt.loopStart : 0, "start");
    run();
}

} // namespace

int main(int argc, char **argv) {
    const int status = start(argc, argv);
    std::fflush(nullptr);
    _exit(status);
}
