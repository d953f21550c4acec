// sound_server_bench lag | cpu MUSIC SECONDS
//
//   lag  plays clicks on the default output for 8 s while the default sink's
//        monitor ("velmora_test") is recorded, and prints how much later than
//        the position said each click was played (median, range)
//   cpu  plays MUSIC for SECONDS on the default output and prints the
//        processor time of the threads other than the program's own, per
//        second of music: the cost of mixing, decoding and sending it
//
// Run on a sound server (tests/soundserver/with-sound-server.sh); the output
// is the first sounding one, or VELMORA_AUDIO_OUTPUT's.
// VELMORA_BENCH_EACH=1 prints each click's lag too.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/bass.h"
#include "soundserver/MonitorRecorder.h"

namespace {

int lag() {
    MonitorRecorder monitor;
    std::string error;
    if (!monitor.start("velmora_test", error)) {
        std::fprintf(stderr, "sound_server_bench: %s\n", error.c_str());
        return 1;
    }
    const std::string clicks = "/tmp/velmora-bench-clicks.wav";
    if (!BASS_Init(-1, 44100, 0, nullptr) || !writeClicks(clicks, 8.5)) return 1;
    HSAMPLE sample = BASS_SampleLoad(0, clicks.c_str(), 0, 0, 1, 0);
    DWORD playback = BASS_SamplePlay(sample);
    std::vector<PositionReading> r = readPositions(playback, 8.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<double> lags = clickLags(r, monitor);
    BASS_Free();
    std::remove(clicks.c_str());
    if (lags.empty()) return 1;
    if (std::getenv("VELMORA_BENCH_EACH"))
        for (double l : lags) std::printf("%.1f ", l * 1e3);
    std::sort(lags.begin(), lags.end());
    std::printf("lag of the sound behind the position: median %.1f ms, %.1f .. %.1f ms (%zu clicks)\n",
                lags[lags.size() / 2] * 1e3, lags.front() * 1e3, lags.back() * 1e3, lags.size());
    return 0;
}

// Processor seconds of every thread but the main one.
double otherThreadsCpu() {
    double total = 0;
    const long hz = sysconf(_SC_CLK_TCK);
    if (DIR *d = opendir("/proc/self/task")) {
        while (dirent *e = readdir(d)) {
            if (e->d_name[0] == '.' || std::atoi(e->d_name) == getpid()) continue;
            std::ifstream stat(std::string("/proc/self/task/") + e->d_name + "/stat");
            std::string line;
            std::getline(stat, line);
            size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::vector<std::string> fields;
            std::string field;
            for (size_t i = close + 2; i <= line.size(); ++i)
                if (i == line.size() || line[i] == ' ') fields.push_back(field), field.clear();
                else field += line[i];
            if (fields.size() > 12) total += (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / hz;
        }
        closedir(d);
    }
    return total;
}

int cpu(const char *music, double seconds) {
    if (!BASS_Init(-1, 44100, 0, nullptr)) return 1;
    HSTREAM stream = BASS_StreamCreateFile(0, music, 0, 0, 0);
    if (!stream || !BASS_StreamPlay(stream, 1, 4)) return 1;
    const double before = otherThreadsCpu();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double used = otherThreadsCpu() - before;
    const double heard = BASS_ChannelGetPosition(stream) / 176400.0;
    BASS_Free();
    std::printf("audio threads: %.3f processor seconds for %.1f s of music: %.2f %% of one core\n", used, heard,
                100 * used / heard);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "lag" && argc == 2) return lag();
    if (mode == "cpu" && argc == 4) return cpu(argv[2], std::atof(argv[3]));
    std::fprintf(stderr, "usage: sound_server_bench lag | cpu MUSIC SECONDS\n");
    return 2;
}
