// The reader's debug log: a header per run, then one two-line entry per
// message, each written with a complete open, append and close so that
// everything logged before a crash is on disk.
//
// The log lives in a folder that everyone may write to, so it is opened with
// O_NOFOLLOW (a symbolic link planted at the path is never followed), and
// written only when the path names a regular file with a single link that
// belongs to the user running the reader (a file another user created there,
// even one anybody may write to, is left alone and the log stays off); it is
// truncated only after that check, so no other file is ever emptied.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/files.h"
#include "platform/win32.h"
#include "rarfilelib/ReaderState.h"

#ifndef RARFILELIB_LOG_PATH
#ifdef _WIN32
#define RARFILELIB_LOG_PATH "C:\\temp\\debug_unrar.txt"
#else
#define RARFILELIB_LOG_PATH "/tmp/debug_unrar.txt"
#endif
#endif

namespace rarfile {

namespace {

// Opens the log for writing: truncated (`create`) or for appending. Null when
// the path is a symbolic link, not a regular file, or cannot be opened.
FILE *openLogFile(const char *path, bool create) {
#ifdef _WIN32
    return platform::openStream(path, create ? "w" : "at"); // UTF-8 path, Windows' wide call
#else
    int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    flags |= create ? O_CREAT : O_APPEND;
    int fd = ::open(path, flags, 0644);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != geteuid() ||
        (create && ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return nullptr;
    }
    FILE *f = fdopen(fd, create ? "w" : "a");
    if (!f) ::close(fd);
    return f;
#endif
}

} // namespace

void openDebugLog() {
    LogState &log = state.log;
    log.startTick = GetTickCount();
    if (log.path[0] == 0 && !log.pathDisabled) { std::snprintf(log.path, sizeof log.path, "%s", RARFILELIB_LOG_PATH); }
    log.active = false;
    if (log.pathDisabled) return;
    FILE *f = openLogFile(log.path, true);
    if (!f) return;
    log.active = true;
    std::fprintf(f, "Debug log of Orvane's RARFileLib\n~^~~~~~~~~~~~~~~~~~~~~~~~~~~~~^~\n");
    std::fprintf(f, "(executable compiled on %s at %s)\n\n", __DATE__, __TIME__);
    std::fclose(f);
}

void debugLogAt(unsigned line, const char *file, const char *format, ...) {
    LogState &log = state.log;
    if (!log.active && !log.listener) return;
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (log.listener) log.listener(message, log.listenerContext);
    if (!log.active) return;
    FILE *f = openLogFile(log.path, false);
    if (!f) return;
    uint32_t elapsed = uint32_t(GetTickCount()) - log.startTick;
    std::fprintf(f, " %8u ms (line %u in %s):\n              - %s\n", elapsed, line, file, message);
    std::fclose(f);
}

} // namespace rarfile

bool setDebugLogPath(const char *path) {
    rarfile::LogState &log = rarfile::state.log;
    const bool fits = !path || std::strlen(path) < sizeof log.path;
    log.pathDisabled = path == nullptr || !fits;
    std::snprintf(log.path, sizeof log.path, "%s", fits && path ? path : "");
    log.opened = false;
    log.active = false;
    return fits;
}

void setDebugLogListener(DebugLogListener listener, void *context) {
    rarfile::state.log.listener = listener;
    rarfile::state.log.listenerContext = context;
}
