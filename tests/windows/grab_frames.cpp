// velmora-frames FPS FOLDER SECONDS...: a Windows test program (built with
// the Windows programs, never shipped). Runs the show in virtual time as the
// native capture does (frame n at n / FPS seconds, the music consumed by the
// virtual device) and writes the first frame whose music position is at or
// past each of SECONDS as FOLDER/frame-SECONDS.ppm, with a line "SECONDS
// POSITION" in FOLDER/frames.txt; then it ends. Frames that are not written
// draw nothing (a zero scissor box) and are not presented, so the run is
// quick. The frame is read back from the back buffer before the frame
// driver's swap (glutSwapBuffers wrapped at link time).
#include <GL/freeglut.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/virtual_time.h"
#include "shell/Shell.h"
#include "timeline/FrameDriver.h"
#include "timeline/Show.h"

extern "C" void __real_glutSwapBuffers();

namespace {

constexpr double kBytesPerSecond = 176400;
constexpr int kWidth = 640, kHeight = 480;

struct Grab {
    std::string folder;
    std::vector<double> seconds;
    size_t next = 0;
    bool inFrame = false, keep = false;
    int32_t position = 0;
    FILE *index = nullptr;
} grab;

void writeFrame() {
    std::vector<unsigned char> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    char name[64];
    std::snprintf(name, sizeof name, "frame-%g.ppm", grab.seconds[grab.next]);
    const std::string path = grab.folder + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "velmora-frames: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
    for (int y = kHeight - 1; y >= 0; --y) std::fwrite(&rgb[static_cast<size_t>(y) * kWidth * 3], 1, kWidth * 3, f);
    std::fclose(f);
    std::fprintf(grab.index, "%g %ld\n", grab.seconds[grab.next], static_cast<long>(grab.position));
    std::fflush(grab.index);
}

} // namespace

extern "C" void __wrap_glutSwapBuffers() {
    if (!grab.inFrame) {
        __real_glutSwapBuffers();
        return;
    }
    if (!grab.keep) return;
    writeFrame();
    ++grab.next;
    __real_glutSwapBuffers();
}

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: velmora-frames FPS FOLDER SECONDS...\n");
        return 2;
    }
    const double fps = std::atof(argv[1]);
    grab.folder = argv[2];
    for (int i = 3; i < argc; ++i) grab.seconds.push_back(std::atof(argv[i]));
    if (!(fps > 0)) {
        std::fprintf(stderr, "velmora-frames: FPS must be positive\n");
        return 2;
    }
    grab.index = std::fopen((grab.folder + "/frames.txt").c_str(), "w");
    if (!grab.index) {
        std::fprintf(stderr, "velmora-frames: cannot write in %s\n", grab.folder.c_str());
        return 1;
    }
    platform::enableVirtualTime();
    char program[] = "velmora-frames";
    char *showArgv[] = {program, nullptr};
    startUp(1, showArgv);
    onReshape(kWidth, kHeight);
    for (long n = 0; grab.next < grab.seconds.size(); ++n) {
        const double t = static_cast<double>(n) / fps;
        if (t > 3600) {
            std::fprintf(stderr, "velmora-frames: no frame at %g s after an hour of show time\n",
                         grab.seconds[grab.next]);
            return 1;
        }
        platform::setVirtualTime(t);
        grab.position = musicPlayer.position();
        grab.keep = grab.position >= std::llround(grab.seconds[grab.next] * kBytesPerSecond);
        if (!grab.keep) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, 0, 0);
        }
        grab.inFrame = true;
        onDisplay(); // the show's end exits the process
        grab.inFrame = false;
        if (!grab.keep) {
            glDisable(GL_SCISSOR_TEST);
            glScissor(0, 0, kWidth, kHeight);
        }
    }
    std::fclose(grab.index);
    std::fflush(stdout);
    std::_Exit(0);
}
