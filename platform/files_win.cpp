// Opening files on Windows (platform/files.h). Names are UTF-8 in the whole
// system and go to Windows' wide calls (CreateFileW, _wfopen) as UTF-16, so
// a path outside the ANSI code page works. The program's arguments are read
// again from the wide command line (GetCommandLineW, CommandLineToArgvW)
// rather than switching the process to the UTF-8 code page with a manifest:
// that manifest is honoured only from Windows 10 version 1903 on, and the C
// run-time these programs use (msvcrt) handles UTF-8 in its narrow calls
// only in part; the wide calls work on every Windows and under Wine.
//
// Opening a named pipe or a device never blocks here as a FIFO does on
// POSIX, so the file is opened and then checked: anything but a regular file
// (a folder, a pipe, CON, NUL, ...) is refused.
#include <fcntl.h>
#include <direct.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/win_types.h"

#include <shellapi.h>

namespace platform {

std::wstring wideName(const std::string &utf8) {
    if (utf8.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &wide[0], n);
    return wide;
}

std::string utf8Name(const std::wstring &wide) {
    if (wide.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), &utf8[0], n, nullptr, nullptr);
    return utf8;
}

std::string windowsErrorText(unsigned long code) {
    switch (code) {
        // The C library's words, as POSIX says it.
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return std::strerror(ENOENT);
        case ERROR_ACCESS_DENIED: return std::strerror(EACCES);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return std::strerror(EEXIST);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return std::strerror(ENOSPC);
        case ERROR_FILENAME_EXCED_RANGE: return std::strerror(ENAMETOOLONG);
        case ERROR_DIR_NOT_EMPTY: return std::strerror(ENOTEMPTY);
        case ERROR_NOT_SAME_DEVICE: return std::strerror(EXDEV);
        case ERROR_TOO_MANY_OPEN_FILES: return std::strerror(EMFILE);
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return std::strerror(ENOMEM);
        // Windows' own.
        case ERROR_SHARING_VIOLATION: return "in use by another program (sharing violation)";
        case ERROR_LOCK_VIOLATION: return "locked by another program";
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME: return "not a valid name on Windows";
        case ERROR_DIRECTORY: return "a part of the path is not a folder";
        case ERROR_WRITE_PROTECT: return "the medium is write-protected";
        case ERROR_NOT_READY: return "the device is not ready";
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME: return "the network path was not found";
        case ERROR_CANT_RESOLVE_FILENAME: return "too many levels of links";
        default: break;
    }
    wchar_t *text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, DWORD(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string said = n && text ? utf8Name(text) : std::string();
    if (text) LocalFree(text);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ' || said.back() == '.'))
        said.pop_back();
    return (said.empty() ? "Windows error" : said + " (Windows error") + " " + std::to_string(code) +
           (said.empty() ? "" : ")");
}

namespace {

std::string lastErrorAt(const char *path) { return std::string(path) + ": " + windowsErrorText(GetLastError()); }

} // namespace

int openRegularFile(const char *path, std::string &error) {
    // Backup semantics open a folder too, so that it is refused as not a
    // regular file (as on POSIX) rather than as "access denied".
    HANDLE h = CreateFileW(wideName(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = lastErrorAt(path);
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = std::string(path) + ": not a regular file";
        CloseHandle(h);
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        error = std::string(path) + ": " + std::strerror(errno);
        CloseHandle(h);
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

FILE *openStream(const char *path, const char *mode) { return ::_wfopen(wideName(path).c_str(), wideName(mode).c_str()); }

bool enterFolder(const char *path) { return ::_wchdir(wideName(path).c_str()) == 0; }

void useUtf8Arguments(int &argc, char **&argv) {
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return; // keep the C run-time's
    static std::vector<std::string> strings;
    static std::vector<char *> pointers;
    strings.clear();
    for (int i = 0; i < count; i++) strings.push_back(utf8Name(wide[i]));
    LocalFree(wide);
    pointers.clear();
    for (std::string &s : strings) pointers.push_back(&s[0]);
    pointers.push_back(nullptr);
    argc = count;
    argv = pointers.data();
}

} // namespace platform
