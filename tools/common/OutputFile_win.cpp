// The safe output file's system calls on Windows (OutputFilePlatform.h),
// through the wide (UTF-16) calls, names being UTF-8. The temporary file is
// made with CreateFileW(CREATE_NEW), which fails on anything at its name, a
// link included; MoveFileExW puts it in place, replacing only when told. A
// symbolic link or junction at the target (a reparse point) counts as a
// link. Windows has no permission bits to keep: a read-only target counts as
// one the user may not write to. Errors are Windows' own codes in words
// (platform::windowsErrorText).
//
// No signal handling: Ctrl+C reaches a console program on a thread of its
// own while the writer still holds the temporary file open, and Windows does
// not remove a file that is open. An interrupted run leaves its temporary
// file (a dot file beside the target), as a killed one does on Linux.
#include "tools/common/OutputFilePlatform.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/win_types.h"
#include "tools/common/WindowsNames.h"

namespace tools {
namespace outputfile {

namespace {

bool failed(std::string &reason) {
    reason = platform::windowsErrorText(GetLastError());
    return false;
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool seekTo(HANDLE h, int64_t offset, DWORD from, int64_t *now = nullptr) {
    LARGE_INTEGER to, at;
    to.QuadPart = offset;
    if (!SetFilePointerEx(h, to, &at, from)) return false;
    if (now) *now = at.QuadPart;
    return true;
}

// WriteFile takes at most 4 GiB - 1 at a time; pieces of 1 GiB.
constexpr size_t kPieceBytes = size_t(1) << 30;

} // namespace

bool inspectTarget(const std::string &path, TargetInfo &info, std::string &reason) {
    info = TargetInfo();
    // A device name is a device in every folder, whatever is on the disk.
    const size_t slash = path.find_last_of("/\\");
    if (isWindowsDeviceName(slash == std::string::npos ? path : path.substr(slash + 1))) {
        info.kind = TargetKind::other;
        return true;
    }
    const DWORD attributes = GetFileAttributesW(platform::wideName(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
        reason = platform::windowsErrorText(code);
        return false;
    }
    info.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? TargetKind::link
                : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? TargetKind::folder
                : (attributes & FILE_ATTRIBUTE_DEVICE)      ? TargetKind::other
                                                            : TargetKind::regular;
    info.writable = !(attributes & FILE_ATTRIBUTE_READONLY);
    return true;
}

int createNew(const std::string &path, bool &nameTaken, std::string &reason) {
    nameTaken = false;
    HANDLE h = CreateFileW(platform::wideName(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        nameTaken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        reason = platform::windowsErrorText(code);
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
    if (fd < 0) {
        reason = std::strerror(errno);
        CloseHandle(h);
        DeleteFileW(platform::wideName(path).c_str());
    }
    return fd;
}

bool writeAll(int fd, const void *data, size_t size, int64_t at, std::string &reason) {
    const HANDLE h = handleOf(fd);
    int64_t end = 0;
    if (at >= 0 && (!seekTo(h, 0, FILE_CURRENT, &end) || !seekTo(h, at, FILE_BEGIN))) return failed(reason);
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(h, p, DWORD(size < kPieceBytes ? size : kPieceBytes), &written, nullptr)) return failed(reason);
        if (written == 0) {
            reason = platform::windowsErrorText(ERROR_DISK_FULL);
            return false;
        }
        p += written;
        size -= written;
    }
    return at < 0 || seekTo(h, end, FILE_BEGIN) || failed(reason);
}

bool truncateTo(int fd, uint64_t size, std::string &reason) {
    const HANDLE h = handleOf(fd);
    return (seekTo(h, int64_t(size), FILE_BEGIN) && SetEndOfFile(h)) || failed(reason);
}

FILE *streamOf(int fd) { return ::_fdopen(fd, "wb"); }

std::string streamFailure() { return std::strerror(errno ? errno : EIO); }

bool closeFile(int fd, std::string &reason) {
    if (::_close(fd) == 0) return true;
    reason = std::strerror(errno);
    return false;
}

bool sizeOf(int fd, uint64_t &size, std::string &reason) {
    LARGE_INTEGER n;
    if (!GetFileSizeEx(handleOf(fd), &n)) return failed(reason);
    size = uint64_t(n.QuadPart);
    return true;
}

long long readSome(int fd, void *to, size_t size, std::string &reason) {
    DWORD got = 0;
    if (ReadFile(handleOf(fd), to, DWORD(size < kPieceBytes ? size : kPieceBytes), &got, nullptr)) return got;
    failed(reason);
    return -1;
}

bool finishAttributes(int, const TargetInfo &, std::string &) { return true; }

bool moveInto(const std::string &from, const std::string &to, bool replace, bool &nameTaken, std::string &reason) {
    nameTaken = false;
    if (MoveFileExW(platform::wideName(from).c_str(), platform::wideName(to).c_str(),
                    replace ? MOVEFILE_REPLACE_EXISTING : 0))
        return true;
    const DWORD code = GetLastError();
    nameTaken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    reason = platform::windowsErrorText(code);
    return false;
}

void removeFile(const std::string &path) { DeleteFileW(platform::wideName(path).c_str()); }

void handleTerminationSignals() {}
int listForSignals(const std::string &) { return -1; }
void unlistForSignals(int) {}

} // namespace outputfile
} // namespace tools
