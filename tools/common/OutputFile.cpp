// The safe output file's policy (tools/common/OutputFile.h), the same on
// every platform; the system calls beneath it are OutputFilePlatform.h's.
#include "tools/common/OutputFile.h"

#include <random>

#include "platform/files.h"
#include "tools/common/OutputFilePlatform.h"

namespace tools {

namespace {

namespace sys = outputfile;

// The temporary name: a dot, at most 32 bytes of the target's name, a dot
// and six random letters or digits, in the target's folder.
constexpr size_t kTempStemBytes = 32;
// Only a name that is already taken is retried; 100 taken names in a row end with "no free
// temporary name".
constexpr int kTempAttempts = 100;

std::string cannotWrite(const std::string &path, const std::string &reason) {
    return "cannot write " + path + ": " + reason;
}

// Both separators count on Windows; '\' is an ordinary character elsewhere.
size_t lastSeparator(const std::string &path) {
#ifdef _WIN32
    return path.find_last_of("/\\");
#else
    return path.rfind('/');
#endif
}

} // namespace

void removeOutputsOnSignals() { sys::handleTerminationSignals(); }

// Splits the target into its folder (separator kept) and its last name. "out/song.wav" gives a
// name like "out/.song.wav.aB3x9Z", while "out/" leaves an empty last name, which is refused.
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
    std::string reason = "no free temporary name";
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        std::string name = dir + "." + base.substr(0, kTempStemBytes) + ".";
        // sizeof kLetters - 1 leaves out the terminating null, so each picked character is one of
        // the 62 letters and digits.
        for (int i = 0; i < 6; ++i) name += kLetters[pick() % (sizeof kLetters - 1)];
        bool taken = false;
        const int fd = sys::createNew(name, taken, reason);
        if (fd >= 0) {
            scratchPath = name;
            return fd;
        }
        // Any failure other than a taken name, such as a folder that cannot be written, stops at
        // once with the system's reason.
        if (!taken) break;
    }
    error = cannotWrite(besidePath, reason);
    return -1;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string &path, Existing existing, std::string &error) {
    // Drops any temporary file from an earlier open of this object, so reopening never leaves one
    // behind.
    discard();
    path_ = path;
    replace_ = existing == Existing::replace;
    existed_ = failed_ = false;
    failure_.clear();
    if (path.empty()) {
        error = "empty file name";
        return false;
    }
    sys::TargetInfo target;
    std::string reason;
    if (!sys::inspectTarget(path, target, reason)) {
        error = path + ": " + reason;
        return false;
    }
    // This is set before the kind is judged, so targetExists still reports a folder or link in the
    // way after a refusal.
    existed_ = target.kind != sys::TargetKind::absent;
    switch (target.kind) {
        case sys::TargetKind::absent: break;
        case sys::TargetKind::link: error = path + " is a symbolic link: not written through"; return false;
        case sys::TargetKind::folder: error = path + " is a folder"; return false;
        case sys::TargetKind::other: error = path + " is not a regular file"; return false;
        case sys::TargetKind::regular:
            if (!replace_) {
                error = path + " exists";
                return false;
            }
            if (!target.writable) {
                error = path + " is read-only: not replaced";
                return false;
            }
            break;
    }
    // For an absent target these are zero, and finishAttributes is told the target was absent.
    mode_ = target.mode;
    uid_ = target.uid;
    gid_ = target.gid;
    fd_ = createScratchFile(path, temp_, error);
    // The slot stays -1 when signal handling is not installed or its table is full; the file is
    // still written either way.
    if (fd_ >= 0) signalSlot_ = sys::listForSignals(temp_);
    return fd_ >= 0;
}

FILE *OutputFile::stream() {
    // Once the stream exists it owns the descriptor, and writeAt and truncate refuse to run,
    // because the stream's buffer would sit between them and the file.
    if (!stream_ && fd_ >= 0) stream_ = sys::streamOf(fd_);
    return stream_;
}

bool OutputFile::fail(const std::string &reason) {
    failed_ = true;
    failure_ = reason;
    return false;
}

bool OutputFile::write(const void *data, size_t size) {
    if (failed_ || fd_ < 0) return false;
    if (stream_) {
        return std::fwrite(data, 1, size, stream_) == size || fail(sys::streamFailure());
    }
    std::string reason;
    return sys::writeAll(fd_, data, size, -1, reason) || fail(reason);
}

bool OutputFile::writeAt(uint64_t offset, const void *data, size_t size) {
    if (failed_ || fd_ < 0 || stream_) return false;
    std::string reason;
    return sys::writeAll(fd_, data, size, int64_t(offset), reason) || fail(reason);
}

bool OutputFile::truncate(uint64_t size) {
    if (failed_ || fd_ < 0 || stream_) return false;
    std::string reason;
    return sys::truncateTo(fd_, size, reason) || fail(reason);
}

std::string OutputFile::failure() const { return failed_ ? cannotWrite(path_, failure_) : std::string(); }

// The steps run in a fixed order: flush, attributes, close, rename. The first failure's reason is
// kept while later steps still run as far as closing, and the rename happens only when nothing
// failed, so an incomplete file never reaches the target.
bool OutputFile::commit(std::string &error) {
    if (fd_ < 0) {
        error = path_ + ": not open";
        return false;
    }
    std::string reason = failure_;
    if (stream_ && std::fflush(stream_) != 0 && reason.empty()) reason = sys::streamFailure();
    sys::TargetInfo replaced;
    // Only a regular file gets past open, so existed_ here means a regular file is being replaced.
    replaced.kind = existed_ ? sys::TargetKind::regular : sys::TargetKind::absent;
    replaced.mode = mode_;
    replaced.uid = uid_;
    replaced.gid = gid_;
    std::string why;
    if (reason.empty() && !sys::finishAttributes(fd_, replaced, why)) reason = why;
    const bool closed = stream_ ? std::fclose(stream_) == 0 : sys::closeFile(fd_, why);
    if (!closed && reason.empty()) reason = stream_ ? sys::streamFailure() : why;
    stream_ = nullptr;
    fd_ = -1;
    bool appeared = false;
    // Replacing is allowed only when a file existed at open time. A file that appeared since then
    // is never overwritten, and moveInto sets appeared for it.
    if (reason.empty() && !sys::moveInto(temp_, path_, replace_ && existed_, appeared, why)) reason = why;
    if (!reason.empty()) {
        error = appeared ? path_ + " appeared while it was being written: not replaced" : cannotWrite(path_, reason);
        discard();
        return false;
    }
    // Clearing temp_ keeps the destructor's discard from removing anything at the temporary name
    // after the rename.
    sys::unlistForSignals(signalSlot_);
    signalSlot_ = -1;
    temp_.clear();
    return true;
}

void OutputFile::discard() {
    std::string ignored;
    // Closing the stream also closes its descriptor, so only one of the two is closed.
    if (stream_) std::fclose(stream_);
    else if (fd_ >= 0) sys::closeFile(fd_, ignored);
    stream_ = nullptr;
    fd_ = -1;
    if (!temp_.empty()) sys::removeFile(temp_);
    sys::unlistForSignals(signalSlot_);
    signalSlot_ = -1;
    temp_.clear();
}

bool writeWholeFile(const std::string &path, Existing existing, const void *data, size_t size, std::string &error) {
    OutputFile out;
    if (!out.open(path, existing, error)) return false;
    // The result is not checked here: a failed write is remembered, and commit reports it.
    out.write(data, size);
    return out.commit(error);
}

bool readWholeFile(const char *path, uint64_t limit, std::vector<uint8_t> &data, std::string &error) {
    const int fd = platform::openRegularFile(path, error);
    if (fd < 0) return false;
    std::string reason, ignored;
    uint64_t size = 0;
    bool ok = sys::sizeOf(fd, size, reason);
    // The file is refused before any memory is reserved, so the limit also caps the allocation.
    if (ok && size > limit) {
        error = std::string(path) + " is too large (" + std::to_string(size) + " bytes; at most " +
                std::to_string(limit) + ")";
        sys::closeFile(fd, ignored);
        return false;
    }
    if (ok) data.assign(size_t(size), 0);
    size_t got = 0;
    // A file that grows while it is read is cut at the size it had.
    while (ok && got < data.size()) {
        const long long n = sys::readSome(fd, data.data() + got, data.size() - got, reason);
        if (n < 0) ok = false;
        else if (n == 0) break;
        else got += size_t(n);
    }
    sys::closeFile(fd, ignored);
    if (!ok) {
        error = std::string(path) + ": " + reason;
        return false;
    }
    // A file that shrank while it was read ends at the bytes actually read.
    data.resize(got);
    return true;
}

} // namespace tools
