// tools/common/OutputFile.h on Windows: the same policy with Windows' calls.
// The temporary file is created exclusively (_O_EXCL) under a random name
// in the target's folder; MoveFileEx puts it in place, replacing only when
// the caller allows it. A symbolic link or junction at the target (a
// reparse point) is refused like a link on POSIX. Windows has no permission
// bits to keep: a read-only target is refused, as on POSIX.
#include "tools/common/OutputFile.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/files.h"
#include "platform/win_types.h"

namespace tools {

namespace {

constexpr size_t kTempStemBytes = 32;

std::string reason(const std::string &path, int err) { return path + ": " + std::strerror(err); }

// Windows' error codes as the C library's, for the messages POSIX builds print.
int errnoOf(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_WRITE_PROTECT: return EACCES;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        default: return EIO;
    }
}

size_t lastSeparator(const std::string &path) { return path.find_last_of("/\\"); }

} // namespace

int createScratchFile(const std::string &besidePath, std::string &scratchPath, std::string &error) {
    const size_t slash = lastSeparator(besidePath);
    const std::string dir = slash == std::string::npos ? "" : besidePath.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? besidePath : besidePath.substr(slash + 1);
    if (base.empty()) {
        error = besidePath + " names a folder, not a file";
        return -1;
    }
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 pick(seed());
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        std::string name = dir + "." + base.substr(0, kTempStemBytes) + ".";
        for (int i = 0; i < 6; ++i) name += kLetters[pick() % (sizeof kLetters - 1)];
        int fd = ::_open(name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            scratchPath = name;
            return fd;
        }
        err = errno;
    }
    error = "cannot write " + reason(besidePath, err);
    return -1;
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
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        existed_ = true;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            error = path + " is a symbolic link: not written through";
            return false;
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            error = path + " is a folder";
            return false;
        }
        if (attributes & FILE_ATTRIBUTE_DEVICE) {
            error = path + " is not a regular file";
            return false;
        }
        if (!replace_) {
            error = path + " exists";
            return false;
        }
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            error = path + " is read-only: not replaced";
            return false;
        }
    } else {
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
            error = reason(path, errnoOf(code));
            return false;
        }
    }
    fd_ = createScratchFile(path, temp_, error);
    return fd_ >= 0;
}

FILE *OutputFile::stream() {
    if (!stream_ && fd_ >= 0) stream_ = ::_fdopen(fd_, "wb");
    return stream_;
}

bool OutputFile::write(const void *data, size_t size) {
    if (failed_ || fd_ < 0) return false;
    if (stream_) {
        if (std::fwrite(data, 1, size, stream_) == size) return true;
    } else {
        const char *p = static_cast<const char *>(data);
        while (size > 0) {
            const unsigned piece = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
            int n = ::_write(fd_, p, piece);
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
    // No positional write in the C run-time: go there, write, come back.
    const long long end = ::_lseeki64(fd_, 0, SEEK_END);
    bool ok = end >= 0 && ::_lseeki64(fd_, static_cast<long long>(offset), SEEK_SET) >= 0;
    const char *p = static_cast<const char *>(data);
    while (ok && size > 0) {
        const unsigned piece = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
        int n = ::_write(fd_, p, piece);
        if (n <= 0) ok = false;
        else p += n, size -= size_t(n);
    }
    if (ok && ::_lseeki64(fd_, end, SEEK_SET) >= 0) return true;
    failed_ = true;
    failedErrno_ = errno ? errno : EIO;
    return false;
}

bool OutputFile::truncate(uint64_t size) {
    if (failed_ || fd_ < 0 || stream_) return false;
    if (::_chsize_s(fd_, static_cast<long long>(size)) == 0 &&
        ::_lseeki64(fd_, static_cast<long long>(size), SEEK_SET) >= 0)
        return true;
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
    int closed = stream_ ? std::fclose(stream_) : ::_close(fd_);
    if (closed != 0 && !err) err = errno;
    stream_ = nullptr;
    fd_ = -1;
    if (!err) {
        const DWORD flags = replace_ && existed_ ? MOVEFILE_REPLACE_EXISTING : 0;
        if (!MoveFileExA(temp_.c_str(), path_.c_str(), flags)) err = errnoOf(GetLastError());
    }
    if (err) {
        error = err == EEXIST ? path_ + " appeared while it was being written: not replaced"
                              : "cannot write " + reason(path_, err);
        discard();
        return false;
    }
    temp_.clear();
    return true;
}

void OutputFile::discard() {
    if (stream_) std::fclose(stream_);
    else if (fd_ >= 0) ::_close(fd_);
    stream_ = nullptr;
    fd_ = -1;
    if (!temp_.empty()) ::_unlink(temp_.c_str());
    temp_.clear();
}

// Not on Windows: Ctrl+C reaches a console program on a thread of its own
// while the writer still holds the temporary file open, and Windows does not
// remove a file that is open. An interrupted run leaves its temporary file
// (a dot file beside the target), as a killed one does on Linux.
void removeOutputsOnSignals() {}

bool writeWholeFile(const std::string &path, Existing existing, const void *data, size_t size, std::string &error) {
    OutputFile out;
    if (!out.open(path, existing, error)) return false;
    out.write(data, size);
    return out.commit(error);
}

bool readWholeFile(const char *path, uint64_t limit, std::vector<uint8_t> &data, std::string &error) {
    int fd = platform::openRegularFile(path, error);
    if (fd < 0) return false;
    struct _stat64 st;
    if (::_fstat64(fd, &st) != 0) {
        error = reason(path, errno);
        ::_close(fd);
        return false;
    }
    if (uint64_t(st.st_size) > limit) {
        error = std::string(path) + " is too large (" + std::to_string(st.st_size) + " bytes; at most " +
                std::to_string(limit) + ")";
        ::_close(fd);
        return false;
    }
    data.assign(size_t(st.st_size), 0);
    size_t got = 0;
    // A file that grows while it is read is cut at the size it had.
    while (got < data.size()) {
        const size_t left = data.size() - got;
        int n = ::_read(fd, data.data() + got, left > (1u << 30) ? (1u << 30) : static_cast<unsigned>(left));
        if (n < 0) {
            error = reason(path, errno);
            ::_close(fd);
            return false;
        }
        if (n == 0) break;
        got += size_t(n);
    }
    data.resize(got);
    ::_close(fd);
    return true;
}

} // namespace tools
