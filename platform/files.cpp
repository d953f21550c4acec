/*
 * Implements platform/files.h on POSIX: openRegularFile opens without blocking, checks with fstat
 * that the path is a regular file, then restores blocking mode; openRegularStream wraps that
 * descriptor in a C stream, and the other calls pass straight to fopen and chdir.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

int openRegularFile(const char *path, std::string &error) {
    // O_NONBLOCK makes an open of a FIFO return at once instead of waiting for a writer.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string(path) + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = std::string(path) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = std::string(path) + ": not a regular file";
        ::close(fd);
        return -1;
    }
    int flags = ::fcntl(fd, F_GETFL);
    // Clearing O_NONBLOCK again gives callers ordinary blocking reads.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = std::string(path) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

FILE *openRegularStream(const char *path, std::string &error) {
    int fd = openRegularFile(path, error);
    if (fd < 0) return nullptr;
    // On success the stream owns the descriptor, so fclose closes it.
    FILE *f = ::fdopen(fd, "rb");
    if (!f) {
        error = std::string(path) + ": " + std::strerror(errno);
        ::close(fd);
    }
    return f;
}

FILE *openStream(const char *path, const char *mode) { return std::fopen(path, mode); }

bool enterFolder(const char *path) { return ::chdir(path) == 0; }

void useUtf8Arguments(int &, char **&) {}

} // namespace platform
