// Opening files for reading on Windows (platform/files.h). Opening a named
// pipe or a device never blocks here as a FIFO does on POSIX, so the file is
// opened and then checked: anything but a regular file is refused.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace platform {

int openRegularFile(const char *path, std::string &error) {
    int fd = ::_open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        error = std::string(path) + ": " + std::strerror(errno);
        return -1;
    }
    struct _stat64 st;
    if (::_fstat64(fd, &st) != 0) {
        error = std::string(path) + ": " + std::strerror(errno);
        ::_close(fd);
        return -1;
    }
    if ((st.st_mode & _S_IFMT) != _S_IFREG) {
        error = std::string(path) + ": not a regular file";
        ::_close(fd);
        return -1;
    }
    return fd;
}

FILE *openRegularStream(const char *path, std::string &error) {
    int fd = openRegularFile(path, error);
    if (fd < 0) return nullptr;
    FILE *f = ::_fdopen(fd, "rb");
    if (!f) {
        error = std::string(path) + ": " + std::strerror(errno);
        ::_close(fd);
    }
    return f;
}

} // namespace platform
