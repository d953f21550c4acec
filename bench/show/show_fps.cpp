// show_fps: frames per second of the whole show under the display's
// renderer, at one music position inside each distinct set of running
// scenes, with the fragments each frame draws and the fragment rate that
// makes, against the renderer's peak rate for the glow sprites' state
// (textured, blended, fogged) measured by full-screen quads in the same run.
//
//   show_fps [FRAMES [DATA_DIR|- [SECONDS]]]
//
// FRAMES per position (default 300; the median is reported). DATA_DIR holds
// demo.taa and kvor.mp3 (default, or "-": build/data when it exists, else a
// test data folder made here). SECONDS: one music position instead of the
// six. The peak is measured around each position (before and after, the
// mean of the two), so that a load that changes during the run (a shared
// machine) weighs on both sides of the ratio alike; the last column compares
// fragments per second of the process's processor time, which other load on
// the machine does not change. Runs the real start-up and display callback in
// virtual time: the clock advances by each frame's measured duration, so
// frameStep is what the show would see at this frame rate; the music
// position is pinned with the audio stand-in before every frame.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/ShowData.h"
#include "platform/bass.h"
#include "platform/virtual_time.h"
#include "shell/Shell.h"
#include "timeline/FrameDriver.h"
#include "timeline/Show.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Processor time of the whole process (all rendering threads included).
double cpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

double virtualNow = 0;

struct Rate {
    double wall, cpu; // fragments per second of wall time, of processor time
};

// Fragments a second for `quads` full-screen quads a frame in the state the
// glow sprites draw in: a 32 x 32 RGBA texture (linear filter), blending
// (source alpha, one), fog, no depth test, colour (1, 1, 1, 0.2).
Rate peakFragmentRate(int quads, int frames) {
    std::vector<unsigned char> texels(32 * 32 * 4, 200);
    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    GLuint query;
    glGenQueries(1, &query);
    glFinish();
    double total = 0;
    GLuint fragments = 0;
    const Clock::time_point start = Clock::now();
    const double cpuStart = cpuSeconds();
    for (int f = 0; f < frames; ++f) {
        glBeginQuery(GL_SAMPLES_PASSED, query);
        for (int q = 0; q < quads; ++q) {
            glBegin(GL_QUADS);
            glColor4f(1, 1, 1, 0.2f);
            glTexCoord2f(0, 0);
            glVertex3f(-1, -1, 0);
            glTexCoord2f(1, 0);
            glVertex3f(1, -1, 0);
            glTexCoord2f(1, 1);
            glVertex3f(1, 1, 0);
            glTexCoord2f(0, 1);
            glVertex3f(-1, 1, 0);
            glEnd();
        }
        glEndQuery(GL_SAMPLES_PASSED);
        glFinish();
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &fragments);
        total += fragments;
    }
    const double elapsed = seconds(start, Clock::now()), cpu = cpuSeconds() - cpuStart;
    glDeleteQueries(1, &query);
    glDisable(GL_FOG);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    return {total / elapsed, total / cpu};
}

struct Result {
    double fps, fragments, rate, cpuRate;
};

Result measureAt(double musicSeconds, int frames) {
    const int32_t pos = (int32_t)(musicSeconds * 176400) & ~3;
    GLuint query;
    glGenQueries(1, &query);
    std::vector<double> durations, cpus, fragments;
    for (int f = -10; f < frames; ++f) { // ten frames to settle frameStep
        platform::setChannelPosition(musicPlayer.channel, (DWORD)pos);
        const Clock::time_point start = Clock::now();
        const double cpuStart = cpuSeconds();
        glBeginQuery(GL_SAMPLES_PASSED, query);
        onDisplay();
        glEndQuery(GL_SAMPLES_PASSED);
        glFinish();
        const double duration = seconds(start, Clock::now()), cpu = cpuSeconds() - cpuStart;
        GLuint count = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
        virtualNow += duration;
        platform::setVirtualTime(virtualNow);
        if (f >= 0) {
            durations.push_back(duration);
            cpus.push_back(cpu);
            fragments.push_back(count);
        }
    }
    glDeleteQueries(1, &query);
    const double d = median(durations), c = median(cpus), n = median(fragments);
    return {1.0 / d, n, n / d, n / c};
}

} // namespace

int main(int argc, char **argv) {
    const int frames = argc > 1 ? atoi(argv[1]) : 300;
    std::string data = argc > 2 && std::string(argv[2]) != "-" ? argv[2] : std::string(VELMORA_BINARY_DIR) + "/data";
    const double only = argc > 3 ? atof(argv[3]) : -1;
    if (!exists(data + "/demo.taa") || !exists(data + "/kvor.mp3")) {
        char pattern[] = "/tmp/velmora-bench-XXXXXX";
        if (!mkdtemp(pattern)) return 1;
        data = pattern;
        if (!writeShowArchive(data, ShowPalette::Visible) || !writeShowMusic(data, 118)) return 1;
        fprintf(stderr, "show_fps: using a test data folder (%s)\n", data.c_str());
    }
    if (chdir(data.c_str()) != 0) {
        perror(data.c_str());
        return 1;
    }
    platform::enableVirtualTime();
    char name[] = "show_fps";
    char *args[] = {name, nullptr};
    startUp(1, args);
    onReshape(640, 480);

    struct Window {
        double at;
        const char *scenes;
    } windows[] = {
        {1, "little cow, stars"},
        {25, "little cow, title, stars"},
        {40, "title, cow + mask, stars"},
        {65, "title, cow + mask, stars"},
        {95, "cow + mask, stars, greetings, star cloud"},
        {105, "logo, stars, star cloud"},
    };
    printf(
        "data: %s; %d frames a position; peak: 64 full-screen textured, blended, fogged "
        "quads a frame\n",
        data.c_str(), frames);
    printf(
        "| music (s) | scenes | fps (median) | fragments/frame (M) | fragment rate (M/s) | "
        "peak (M/s) | of peak | of peak, per processor second |\n"
        "|---|---|---|---|---|---|---|---|\n");
    for (const Window &w : windows) {
        if (only >= 0 && w.at != only) continue;
        const Rate before = peakFragmentRate(64, 10);
        const Result r = measureAt(w.at, frames);
        const Rate after = peakFragmentRate(64, 10);
        const double peak = (before.wall + after.wall) / 2, peakCpu = (before.cpu + after.cpu) / 2;
        printf("| %.0f | %s | %.1f | %.2f | %.1f | %.1f | %.0f%% | %.0f%% |\n", w.at, w.scenes, r.fps,
               r.fragments / 1e6, r.rate / 1e6, peak / 1e6, 100 * r.rate / peak, 100 * r.cpuRate / peakCpu);
        fflush(stdout);
    }
    return 0;
}
