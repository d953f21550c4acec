// Opening files by name for reading, the one way the system, its tools and
// tests do it. Only regular files are opened: a named pipe, a device or a
// folder at the path is refused at once instead of blocking the caller (an
// open of a FIFO waits for a writer; a read of a terminal waits for a line).
// POSIX underneath (open with O_NONBLOCK, then fstat); on Windows its wide
// (UTF-16) calls, so that every name the system handles is UTF-8 on both.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Opens `path` for reading. Returns a descriptor in blocking mode (close it
// with close), or -1 with `error` set to a one-line reason that names the
// path ("... is not a regular file", or the system's reason).
int openRegularFile(const char *path, std::string &error);

// The same as a C stream opened "rb"; null with `error` set on failure.
FILE *openRegularStream(const char *path, std::string &error);

// Opens `path` for writing as fopen does (`mode` "w", "a", ...); for files
// that need no safe output (a log). Null on failure, with errno set.
FILE *openStream(const char *path, const char *mode);

// Makes `path` the working folder (chdir); false with errno set.
bool enterFolder(const char *path);

// Makes `argv` the program's arguments in UTF-8. On Windows the C run-time
// gives them in the ANSI code page, where a name outside it is lost ('?'):
// they are taken again from the wide command line (the array and its strings
// live until the process ends). Elsewhere they already are (no change).
void useUtf8Arguments(int &argc, char **&argv);

#ifdef _WIN32
// A UTF-8 name as Windows' wide calls take it (bytes that are not UTF-8
// become U+FFFD), and back.
std::wstring wideName(const std::string &utf8);
std::string utf8Name(const std::wstring &wide);
// What a Windows error code says happened, in words: the C library's own
// words where POSIX has the same error (so messages read as on Linux), else
// a sentence of our own or Windows' own text, with the code.
std::string windowsErrorText(unsigned long code);
#endif

} // namespace platform
