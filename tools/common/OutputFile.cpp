#include "tools/common/OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace tools {

namespace {

// The temporary name: a dot, at most 32 bytes of the target's name, and
// mkstemp's six characters, in the target's folder.
constexpr size_t kTempStemBytes = 32;

std::string reason(const std::string &path, int err) { return path + ": " + std::strerror(err); }

bool renameNoReplace(const char *from, const char *to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without RENAME_NOREPLACE: link() also never replaces.
    if (::link(from, to) != 0) return false;
    ::unlink(from);
    return true;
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

void removeOnSignal(int sig) {
    for (SignalSlot &slot : gSignalSlots)
        if (slot.used) ::unlink(slot.path);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

} // namespace

void removeOutputsOnSignals() {
    if (gSignalsInstalled) return;
    gSignalsInstalled = 1;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = removeOnSignal;
    sigfillset(&sa.sa_mask); // one handler at a time
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
}

int createScratchFile(const std::string &besidePath, std::string &scratchPath, std::string &error) {
    const size_t slash = besidePath.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : besidePath.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? besidePath : besidePath.substr(slash + 1);
    if (base.empty()) {
        error = besidePath + " names a folder, not a file";
        return -1;
    }
    std::string name = dir + "." + base.substr(0, kTempStemBytes) + ".XXXXXX";
    int fd = ::mkostemp(&name[0], O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write " + reason(besidePath, errno);
        return -1;
    }
    scratchPath = name;
    return fd;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string &path, Existing existing, std::string &error) {
    discard();
    path_ = path;
    replace_ = existing == Existing::replace;
    existed_ = failed_ = false;
    if (path.empty()) {
        error = "empty file name";
        return false;
    }
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        existed_ = true;
        if (S_ISLNK(st.st_mode)) {
            error = path + " is a symbolic link: not written through";
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            error = path + (S_ISDIR(st.st_mode) ? " is a folder" : " is not a regular file");
            return false;
        }
        if (!replace_) {
            error = path + " exists";
            return false;
        }
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
            error = path + " is read-only: not replaced";
            return false;
        }
        mode_ = st.st_mode & 07777;
        uid_ = st.st_uid;
        gid_ = st.st_gid;
    } else if (errno != ENOENT) {
        error = reason(path, errno);
        return false;
    }
    fd_ = createScratchFile(path, temp_, error);
    if (fd_ >= 0) signalSlot_ = listForSignals(temp_);
    return fd_ >= 0;
}

FILE *OutputFile::stream() {
    if (!stream_ && fd_ >= 0) stream_ = ::fdopen(fd_, "wb");
    return stream_;
}

bool OutputFile::write(const void *data, size_t size) {
    if (failed_ || fd_ < 0) return false;
    if (stream_) {
        if (std::fwrite(data, 1, size, stream_) == size) return true;
    } else {
        const char *p = static_cast<const char *>(data);
        while (size > 0) {
            ssize_t n = ::write(fd_, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            p += n;
            size -= size_t(n);
        }
        if (size == 0) return true;
    }
    failed_ = true;
    failedErrno_ = errno ? errno : EIO;
    return false;
}

bool OutputFile::writeAt(uint64_t offset, const void *data, size_t size) {
    if (failed_ || fd_ < 0 || stream_) return false;
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = ::pwrite(fd_, p, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    if (size == 0) return true;
    failed_ = true;
    failedErrno_ = errno ? errno : EIO;
    return false;
}

bool OutputFile::truncate(uint64_t size) {
    if (failed_ || fd_ < 0 || stream_) return false;
    if (::ftruncate(fd_, off_t(size)) == 0 && ::lseek(fd_, off_t(size), SEEK_SET) >= 0) return true;
    failed_ = true;
    failedErrno_ = errno ? errno : EIO;
    return false;
}

bool OutputFile::commit(std::string &error) {
    if (fd_ < 0) {
        error = path_ + ": not open";
        return false;
    }
    int err = failed_ ? failedErrno_ : 0;
    if (stream_ && std::fflush(stream_) != 0 && !err) err = errno;
    if (!err) {
        if (existed_) {
            // Keep the replaced file's owner where allowed (as root), then its mode.
            if (::fchown(fd_, uid_, gid_) != 0) { /* not allowed: the writer owns it */
            }
            if (::fchmod(fd_, mode_) != 0) err = errno;
        } else {
            mode_t mask = ::umask(0);
            ::umask(mask);
            if (::fchmod(fd_, 0666 & ~mask) != 0) err = errno;
        }
    }
    int closed = stream_ ? std::fclose(stream_) : ::close(fd_);
    if (closed != 0 && !err) err = errno;
    stream_ = nullptr;
    fd_ = -1;
    if (!err) {
        bool renamed = replace_ && existed_ ? ::rename(temp_.c_str(), path_.c_str()) == 0
                                            : renameNoReplace(temp_.c_str(), path_.c_str());
        if (!renamed) err = errno;
    }
    if (err) {
        error = err == EEXIST ? path_ + " appeared while it was being written: not replaced"
                              : "cannot write " + reason(path_, err);
        discard();
        return false;
    }
    unlistForSignals(signalSlot_);
    signalSlot_ = -1;
    temp_.clear();
    return true;
}

void OutputFile::discard() {
    if (stream_) std::fclose(stream_);
    else if (fd_ >= 0) ::close(fd_);
    stream_ = nullptr;
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    unlistForSignals(signalSlot_);
    signalSlot_ = -1;
    temp_.clear();
}

bool writeWholeFile(const std::string &path, Existing existing, const void *data, size_t size, std::string &error) {
    OutputFile out;
    if (!out.open(path, existing, error)) return false;
    out.write(data, size);
    return out.commit(error);
}

bool readWholeFile(const char *path, uint64_t limit, std::vector<uint8_t> &data, std::string &error) {
    int fd = platform::openRegularFile(path, error);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = reason(path, errno);
        ::close(fd);
        return false;
    }
    if (uint64_t(st.st_size) > limit) {
        error = std::string(path) + " is too large (" + std::to_string(st.st_size) + " bytes; at most " +
                std::to_string(limit) + ")";
        ::close(fd);
        return false;
    }
    data.assign(size_t(st.st_size), 0);
    size_t got = 0;
    // A file that grows while it is read is cut at the size it had.
    while (got < data.size()) {
        ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = reason(path, errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        got += size_t(n);
    }
    data.resize(got);
    ::close(fd);
    return true;
}

} // namespace tools
