// The start-up lines about the data files (shell/DataFiles.h).
//
// The archive reader tells its listener every message it logs; an extraction
// is the span from its "Extracting" message to its "Extracted" or "Error -
// couldn't extract" message, and the reason for a failure is the last message
// in between (the reader logs the cause last, e.g. "Not a RAR file" after the
// unknown marker). The reader says only "Error opening file." when the archive
// cannot be opened, so the report opens it again the same way (a regular file
// only, never waiting on a pipe) for the system's reason.
#include "shell/DataFiles.h"

#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#define getcwd _getcwd
#else
#include <unistd.h>
#endif

#include "audio/MusicPlayer.h"
#include "platform/files.h"
#include "rarfilelib/RARFileLib.h"

namespace {

// The archive every picture of the show comes from (gfx/Image.cpp).
const char *const kArchive = "demo.taa";

struct PictureLoads {
    int tried = 0, failed = 0;
    std::string member;       // the member of the extraction under way
    std::string lastCause;    // its latest message since "Extracting"
    std::string firstFailure; // "member: cause" of the first that failed
    bool openFailed = false;  // the first failure: the archive did not open
};

PictureLoads loads;

bool startsWith(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

void onReaderMessage(const char *message, void *) {
    if (startsWith(message, "Extracting >")) {
        const char *name = message + std::strlen("Extracting >");
        const char *end = std::strstr(name, "< from >");
        loads.member.assign(name, end ? size_t(end - name) : std::strlen(name));
        loads.lastCause.clear();
        ++loads.tried;
    } else if (startsWith(message, "Error - couldn't extract")) {
        if (loads.failed++ == 0) {
            std::string cause = loads.lastCause.empty() ? "unknown reason" : loads.lastCause;
            // The walk ran out of blocks: the reader's one message for both.
            if (startsWith(cause.c_str(), "Couldn't read next filename"))
                cause = "not in the archive, or the archive ends early";
            loads.openFailed = cause == "Error opening file.";
            loads.firstFailure = loads.member + ": " + cause;
        }
    } else if (!startsWith(message, "Extracted ")) {
        loads.lastCause = message;
    }
}

// The working folder, where the show looks for its data.
std::string workingFolder() {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer)) return buffer;
    return "the working folder (its name cannot be read)";
}

} // namespace

void watchPictureLoads() {
    loads = PictureLoads();
    setDebugLogListener(onReaderMessage, nullptr);
}

void reportPictureLoads() {
    setDebugLogListener(nullptr, nullptr);
    if (loads.failed == 0) return;
    std::string why = loads.firstFailure;
    if (loads.openFailed) {
        // The system's reason ("No such file or directory", "not a regular
        // file"), without the file name that the message starts with.
        std::string error;
        const int fd = platform::openRegularFile(kArchive, error);
        if (fd >= 0) {
#ifdef _WIN32
            _close(fd);
#else
            close(fd);
#endif
            error = "it could not be opened";
        }
        const std::string prefix = std::string(kArchive) + ": ";
        why = error.compare(0, prefix.size(), prefix) == 0 ? error.substr(prefix.size()) : error;
    }
    const std::string folder = workingFolder();
    if (loads.failed == loads.tried)
        std::fprintf(stderr, "velmora: cannot read %s in %s: %s; the show goes on without its pictures\n", kArchive,
                     folder.c_str(), why.c_str());
    else
        std::fprintf(stderr, "velmora: cannot read %s in %s: %s (%d of %d pictures); the show goes on without them\n",
                     kArchive, folder.c_str(), why.c_str(), loads.failed, loads.tried);
    std::fflush(stderr);
}

void reportMusic(const MusicPlayer &player, const char *fileName) {
    if (player.position() >= 0) return;
    std::fprintf(stderr,
                 "velmora: no music: %s in %s cannot be played (the line above says why); the scenes wait for it, "
                 "so the screen stays black and the show does not end by itself: Escape ends it\n",
                 fileName, workingFolder().c_str());
    std::fflush(stderr);
}
