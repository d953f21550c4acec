// How every tool writes a file it was asked to make. The bytes go to a
// temporary file created exclusively in the target's folder (a short name,
// so any valid target name works; never a file or link that was there
// before), and only a complete output is renamed into place. So a failure or
// an interruption leaves the target as it was, a symbolic link planted at
// the target or at a temporary name is never followed, and nothing is
// replaced that the user did not name.
//
// Targets that are refused: anything but a regular file (a folder, a named
// pipe, a device: checked without opening it), a symbolic link, and a file
// that exists when the caller does not allow replacing it. A replaced file
// keeps its permission bits (and its owner, where the process may set it);
// one that the user may not write to is refused, as cp refuses it.
//
// The policy is written once (OutputFile.cpp); what POSIX and Windows do
// differently is a handful of calls beneath it (OutputFilePlatform.h). On
// Windows names are UTF-8 and go to the system's wide (UTF-16) calls.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tools {

enum class Existing { refuse, replace };

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile(); // an output that was not committed is removed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Checks the target and creates the temporary file. False with `error`
    // set (naming the path) when the target is refused or the folder cannot
    // be written; `targetExists` then tells whether a file was in the way.
    bool open(const std::string &path, Existing existing, std::string &error);
    bool targetExists() const { return existed_; }

    // The temporary file, open for writing (the stream is made on first use
    // and belongs to this object).
    int fd() const { return fd_; }
    FILE *stream();
    const std::string &tempPath() const { return temp_; }
    // Writes all of `data`; a failure is remembered and reported by commit.
    bool write(const void *data, size_t size);
    // Writes `data` over what was written at `offset` (the next write still
    // goes to the end), and cuts the file to `size` bytes (the next write
    // goes there). For outputs written through the descriptor, not the
    // stream. Failures are remembered as write's are, with errno set.
    bool writeAt(uint64_t offset, const void *data, size_t size);
    bool truncate(uint64_t size);

    // Completes the output and renames it into place. False with `error` set
    // (the temporary file removed) when anything went wrong on the way.
    bool commit(std::string &error);
    // After a failed write, writeAt or truncate: "cannot write PATH: REASON"
    // (PATH the target's); empty while nothing failed.
    std::string failure() const;
    // Removes the temporary file (also done by the destructor).
    void discard();

private:
    bool fail(const std::string &reason);

    std::string path_, temp_;
    int fd_ = -1;
    FILE *stream_ = nullptr;
    bool existed_ = false, replace_ = false, failed_ = false;
    std::string failure_; // the system's reason for the first failure
    int signalSlot_ = -1; // listed for removeOutputsOnSignals, or -1
    unsigned mode_ = 0, uid_ = 0, gid_ = 0;
};

// From now on, a termination signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) first
// removes the temporary files of the OutputFiles open at that moment, then
// ends the process as the signal would; and a write past the file-size limit
// (ulimit -f, SIGXFSZ) becomes an ordinary failed write ("File too large"),
// which the writer reports and which removes its temporary file. For
// programs without signal handling of their own; SIGKILL cannot be caught,
// so a killed writer can still leave its temporary file (a dot file beside
// the target). On Windows it does nothing (an interrupted run leaves its
// temporary file there).
void removeOutputsOnSignals();

// Creates an empty file of the writer's own beside `besidePath`, exclusively,
// under a short temporary name (set in `scratchPath`); for intermediate data
// that the caller removes. Returns its descriptor, or -1 with `error` set.
int createScratchFile(const std::string &besidePath, std::string &scratchPath, std::string &error);

// Writes `size` bytes to `path` through an OutputFile.
bool writeWholeFile(const std::string &path, Existing existing, const void *data, size_t size, std::string &error);

// Reads the regular file at `path` whole, refusing it (before reading a byte)
// when it holds more than `limit` bytes. Errors name the path.
bool readWholeFile(const char *path, uint64_t limit, std::vector<uint8_t> &data, std::string &error);

} // namespace tools
