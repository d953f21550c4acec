// The safe output file's system calls on POSIX (OutputFilePlatform.h):
// lstat and faccessat for the target, O_CREAT | O_EXCL for the temporary
// file (which never follows a link at its name), renameat2 with
// RENAME_NOREPLACE (or link, where the file system lacks it) for a target
// that must not be replaced, and a fixed table of temporary names that a
// signal handler removes; SIGXFSZ ignored, so that a write past the file-size
// limit is a failed write.
#include "tools/common/OutputFilePlatform.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tools {
namespace outputfile {

namespace {

std::string lastError() { return std::strerror(errno ? errno : EIO); }

bool failed(std::string &reason) {
    reason = lastError();
    return false;
}

// The temporary files that a signal removes: a fixed table that the handler
// reads without locks or allocation. A slot is claimed by writing its path
// first and then setting `used`; a path that does not fit is not listed.
constexpr int kSignalSlots = 16;
struct SignalSlot {
    volatile sig_atomic_t used;
    char path[PATH_MAX];
};
SignalSlot gSignalSlots[kSignalSlots];
volatile sig_atomic_t gSignalsInstalled = 0;

void removeOnSignal(int sig) {
    for (SignalSlot &slot : gSignalSlots)
        if (slot.used) ::unlink(slot.path);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

} // namespace

bool inspectTarget(const std::string &path, TargetInfo &info, std::string &reason) {
    info = TargetInfo();
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT || failed(reason);
    info.kind = S_ISLNK(st.st_mode)   ? TargetKind::link
                : S_ISDIR(st.st_mode) ? TargetKind::folder
                : S_ISREG(st.st_mode) ? TargetKind::regular
                                      : TargetKind::other;
    info.writable = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    info.mode = st.st_mode & 07777;
    info.uid = st.st_uid;
    info.gid = st.st_gid;
    return true;
}

int createNew(const std::string &path, bool &nameTaken, std::string &reason) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    nameTaken = fd < 0 && errno == EEXIST;
    if (fd < 0) reason = lastError();
    return fd;
}

bool writeAll(int fd, const void *data, size_t size, int64_t at, std::string &reason) {
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = at < 0 ? ::write(fd, p, size) : ::pwrite(fd, p, size, off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed(reason);
        p += n;
        size -= size_t(n);
        if (at >= 0) at += n;
    }
    return true;
}

bool truncateTo(int fd, uint64_t size, std::string &reason) {
    return (::ftruncate(fd, off_t(size)) == 0 && ::lseek(fd, off_t(size), SEEK_SET) >= 0) || failed(reason);
}

FILE *streamOf(int fd) { return ::fdopen(fd, "wb"); }

std::string streamFailure() { return lastError(); }

bool closeFile(int fd, std::string &reason) { return ::close(fd) == 0 || failed(reason); }

bool sizeOf(int fd, uint64_t &size, std::string &reason) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return failed(reason);
    size = uint64_t(st.st_size);
    return true;
}

long long readSome(int fd, void *to, size_t size, std::string &reason) {
    for (;;) {
        const ssize_t n = ::read(fd, to, size);
        if (n >= 0) return n;
        if (errno != EINTR) {
            reason = lastError();
            return -1;
        }
    }
}

bool finishAttributes(int fd, const TargetInfo &replaced, std::string &reason) {
    mode_t mode = replaced.mode;
    if (replaced.kind == TargetKind::regular) {
        if (::fchown(fd, replaced.uid, replaced.gid) != 0) {
            // Not allowed (only root may give a file away): the writer owns it.
        }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    return ::fchmod(fd, mode) == 0 || failed(reason);
}

bool moveInto(const std::string &from, const std::string &to, bool replace, bool &nameTaken, std::string &reason) {
    nameTaken = false;
    if (replace) return ::rename(from.c_str(), to.c_str()) == 0 || failed(reason);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // A file system without RENAME_NOREPLACE: link() also never replaces.
    if ((errno == EINVAL || errno == ENOSYS) && ::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    nameTaken = errno == EEXIST;
    return failed(reason);
}

void removeFile(const std::string &path) { ::unlink(path.c_str()); }

void handleTerminationSignals() {
    if (gSignalsInstalled) return;
    gSignalsInstalled = 1;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = removeOnSignal;
    sigfillset(&sa.sa_mask); // one handler at a time
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
    // A write past the file-size limit then fails with EFBIG ("File too
    // large") like any other failed write: reported, the temporary file
    // removed, instead of a signal that ends the process and leaves it.
    ::signal(SIGXFSZ, SIG_IGN);
}

int listForSignals(const std::string &path) {
    if (!gSignalsInstalled || path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSignalSlots; i++) {
        if (gSignalSlots[i].used) continue;
        std::memcpy(gSignalSlots[i].path, path.c_str(), path.size() + 1);
        gSignalSlots[i].used = 1;
        return i;
    }
    return -1;
}

void unlistForSignals(int slot) {
    if (slot >= 0) gSignalSlots[slot].used = 0;
}

} // namespace outputfile
} // namespace tools
