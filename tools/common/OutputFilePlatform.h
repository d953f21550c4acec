// The system calls beneath tools/common/OutputFile.cpp: the few things that
// POSIX (OutputFile_posix.cpp) and Windows (OutputFile_win.cpp) do
// differently. The policy (what is refused, the temporary name, when it is
// renamed or removed) is OutputFile.cpp's alone; these only do as told.
//
// Every call that can fail returns false (or -1) and sets `reason` to the
// system's own words for what happened ("Permission denied", "No space left
// on device", ...), without the path: the policy names the path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tools {
namespace outputfile {

// What is at a target path, looked at without following a link or opening it.
enum class TargetKind { absent, regular, link, folder, other };

struct TargetInfo {
    TargetKind kind = TargetKind::absent;
    bool writable = false; // a regular file the user may write to
    // What a replacement keeps of a regular file (POSIX: permission bits,
    // owner and group; nothing on Windows).
    unsigned mode = 0, uid = 0, gid = 0;
};

bool inspectTarget(const std::string &path, TargetInfo &info, std::string &reason);

// Creates `path` as a new empty file open for writing, never through a link
// and never over anything that is there (`nameTaken` set then). Returns its
// descriptor, not inherited by child processes, or -1.
int createNew(const std::string &path, bool &nameTaken, std::string &reason);

// Writes all of `data` at the end of the file (`at` < 0) or over what is at
// offset `at` (the next plain write still goes to the end).
bool writeAll(int fd, const void *data, size_t size, int64_t at, std::string &reason);
// Cuts the file to `size` bytes; the next write goes there.
bool truncateTo(int fd, uint64_t size, std::string &reason);
// A buffered stream over `fd` (which it then owns), or null.
FILE *streamOf(int fd);
// The reason of the last failed stream call.
std::string streamFailure();
bool closeFile(int fd, std::string &reason);

// For reading a file opened by platform::openRegularFile: its size, and a
// read of at most `size` bytes (0 at the end, -1 on failure).
bool sizeOf(int fd, uint64_t &size, std::string &reason);
long long readSome(int fd, void *to, size_t size, std::string &reason);

// Gives the finished file the attributes a new file gets, or those that
// `replaced` had. POSIX: the permission bits (after the umask for a new
// file) and, where the process may, the replaced file's owner.
bool finishAttributes(int fd, const TargetInfo &replaced, std::string &reason);

// Renames `from` to `to`, replacing a file there only when `replace` is set
// (else `nameTaken` is set when one appeared there).
bool moveInto(const std::string &from, const std::string &to, bool replace, bool &nameTaken, std::string &reason);
void removeFile(const std::string &path);

// The temporary files that a termination signal removes before the process
// ends as the signal would (see removeOutputsOnSignals). `listForSignals`
// returns a slot, or -1 when signals are not handled (or the list is full).
void handleTerminationSignals();
int listForSignals(const std::string &path);
void unlistForSignals(int slot);

} // namespace outputfile
} // namespace tools
