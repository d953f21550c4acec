// velmora-play FILE [--device N] [--seconds S]
//
// Plays FILE the way the show does: starts the audio library through the
// music player (default output, falling back to the silent device) or on
// device N, lists the devices, loads FILE by its extension, plays it, prints
// the position once a second, and stops at the end of the music or after S
// seconds. Exit status: 0 played, 1 the file or the device failed, 2 usage.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "VelmoraVersion.h"
#include "audio/MusicPlayer.h"
#include "platform/audio_tools.h"
#include "platform/bass.h"
#include "platform/files.h"
#include "tools/common/Numbers.h"

namespace {

const char kUsage[] =
    "usage: velmora-play FILE [--device N] [--seconds S]\n"
    "  Plays FILE (.mp3 stream; .wav sample; .it .xm .mod .mtm .s3m .mo3 module)\n"
    "  and prints the playback position once a second.\n"
    "  --device N   output device: -1 the default output, -2 (or 0) the silent\n"
    "               device, 1.. a listed device (default: -1, then -2)\n"
    "  --seconds S  stop after S seconds (default: at the end of the music)\n"
    "  VELMORA_START_AT=SECONDS starts the music that far in.\n";

// Device numbers beyond this are not devices; a day is longer than any piece.
constexpr int kMaxDevice = 1000;
constexpr double kMaxSeconds = 86400;

struct Options {
    const char *file = nullptr;
    bool deviceGiven = false;
    int device = -1;
    double seconds = -1;
};

// Returns -1 to go on, else the exit status.
int parse(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        double v = 0;
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--device") {
            if (i + 1 >= argc || !tools::parseInteger(argv[i + 1], -2, kMaxDevice, o.device)) {
                std::fprintf(stderr, "velmora-play: --device needs a number: whole, from -2 to %d\n%s", kMaxDevice,
                             kUsage);
                return 2;
            }
            ++i;
            o.deviceGiven = true;
        } else if (a == "--seconds") {
            if (i + 1 >= argc || !tools::parseReal(argv[i + 1], 0, kMaxSeconds, v) || v <= 0) {
                std::fprintf(stderr, "velmora-play: --seconds needs a number: positive, at most %g\n%s", kMaxSeconds,
                             kUsage);
                return 2;
            }
            ++i;
            o.seconds = v;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "velmora-play: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        } else if (o.file) {
            std::fprintf(stderr, "velmora-play: one file at a time\n%s", kUsage);
            return 2;
        } else {
            o.file = argv[i];
        }
    }
    if (!o.file) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return -1;
}

bool startAudio(MusicPlayer &player, const Options &o) {
    if (!o.deviceGiven) return player.init(0, 44100, 0.5f);
    if (!BASS_Init(o.device, 44100, 0, nullptr)) {
        std::fprintf(stderr, "velmora-play: cannot open output device %d\n", o.device);
        return false;
    }
    BASS_SetBufferLength(0.5f);
    BASS_Start();
    return true;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void printPosition(DWORD position) {
    std::printf("position %u bytes (%.2f s)\n", static_cast<unsigned>(position), position / 176400.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    platform::useUtf8Arguments(argc, argv);
    if (answerVersion("velmora-play", argc, argv)) return 0;
    Options o;
    int status = parse(argc, argv, o);
    if (status >= 0) return status;
    std::string why;
    const int fd = platform::openRegularFile(o.file, why);
    if (fd < 0) {
        std::fprintf(stderr, "velmora-play: cannot read %s\n", why.c_str());
        return 1;
    }
    close(fd);
    // The music player takes the extension from the first dot of the name it
    // is given, as the show gives it a bare name: so does this tool, from the
    // file's own folder (a dot in a folder name does not count).
    std::string path = o.file;
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.size() < path.size() && !platform::enterFolder(path.substr(0, path.size() - name.size()).c_str())) {
        std::fprintf(stderr, "velmora-play: cannot enter the folder of %s: %s\n", o.file, std::strerror(errno));
        return 1;
    }
    MusicPlayer player;
    if (!startAudio(player, o)) return 1;
    player.listDevices();
    bool known = player.load(name.c_str(), 0);
    std::fflush(stdout);
    if (!known || player.kind == 0) {
        std::fprintf(stderr,
                     "\nvelmora-play: %s: not a music file by its name (the part from the first dot must be "
                     ".mp3, .wav, .it, .xm, .mod, .mtm, .s3m or .mo3)\n",
                     o.file);
        BASS_Free();
        return 1;
    }
    if (player.position() < 0) {
        std::fprintf(stderr, "velmora-play: %s cannot be played\n", o.file);
        BASS_Free();
        return 1;
    }
    player.play();
    std::fflush(stdout);

    const int64_t length = platform::channelLength(player.channel);
    const double start = wallSeconds();
    int printed = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const double elapsed = wallSeconds() - start;
        const DWORD position = BASS_ChannelGetPosition(player.channel);
        const bool ended =
            !platform::channelPlaying(player.channel) || (length > 0 && static_cast<int64_t>(position) >= length);
        if (ended || (o.seconds > 0 && elapsed >= o.seconds)) {
            printPosition(position);
            std::printf(ended ? "end of the music\n" : "stopped after %g s\n", o.seconds);
            break;
        }
        if (static_cast<int>(elapsed) > printed) {
            printed = static_cast<int>(elapsed);
            printPosition(position);
        }
    }
    BASS_Stop();
    BASS_Free();
    return 0;
}
