// Opening files by name for reading, the one way the system, its tools and
// tests do it. Only regular files are opened: a named pipe, a device or a
// folder at the path is refused at once instead of blocking the caller (an
// open of a FIFO waits for a writer; a read of a terminal waits for a line).
// POSIX underneath (open with O_NONBLOCK, then fstat).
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

} // namespace platform
