// RARFileLib: extraction of one member of a RAR 1.5-2.0 archive into memory.
//
// Policy: every call walks the archive from its first block, finds the first
// member whose stored name matches (ASCII case folded; '\', '/' and '_' are one
// character), decodes it whole and checks its CRC-32. In a solid archive all
// members before the wanted one are decoded again on every call. The reader
// says nothing on the console: it reports only to its debug log (see below)
// and to an optional listener.
#pragma once

#include <cstdint>

// Extracts `memberName` from the archive at `archivePath` (password: null for
// none; its bytes are the key, and the tools give it as UTF-8 text on every
// platform, as taa create makes the key: docs/archive.md). Paths and names
// are UTF-8 on Windows too. The archive path has at most 255 bytes; a longer one is refused
// ("Error opening file."), never cut short. Only a regular file is opened. Returns 1 when the member was found, produced and its CRC-32 matched;
// then *outData holds a malloc'ed buffer of *outSize bytes that the caller
// frees. Returns 0 otherwise, with *outData null and *outSize 0. Diagnostics
// go only to the reader's debug log. Not reentrant: calls must not overlap.
int extractMember(unsigned char **outData, uint32_t *outSize, const char *memberName, const char *archivePath,
                  const char *password);

// Tests every member of the archive in one walk from the first block to the
// last: each member (folder entries too, as extractMember matches them by
// name alike) is decoded and its CRC-32 checked as extractMember would, and `onMember` is called with its stored
// name, its size (0 on failure) and 1 or 0. The debug log receives for each
// member the entries an extraction of it would leave. A member that fails
// does not end the test, unless the members after it cannot be decoded
// without it (a solid archive). Returns 1 when the walk reached the end of
// the archive, 0 when it could not go on (the reason is in the log). The
// limits and the password are as for extractMember.
typedef void (*MemberResultCallback)(const char *storedName, uint32_t size, int ok, void *context);
int testEveryMember(const char *archivePath, const char *password, MemberResultCallback onMember, void *context);

// The debug log. The first extractMember of a run creates (truncates) the file
// at the log path and writes its header; every message then appends a
// time-stamped entry naming the source position that wrote it. The default
// path is a build setting (RARFILELIB_LOG_PATH: "C:\temp\debug_unrar.txt" on
// Windows, "/tmp/debug_unrar.txt" elsewhere). A symbolic link at the path is
// never followed: the log then stays off.
//
// The log is created only as a regular file with one link: a hard link
// planted at the path (or any other file) is left untouched, and the log
// stays off.
//
// setDebugLogPath: use `path` instead (null: write no log file) and start a
// new run, so the next extractMember creates the log afresh. A path longer
// than 4,095 bytes is never cut short: the log stays off and the result is
// false. For tests and tools; call between extractions.
bool setDebugLogPath(const char *path);

// Receives every message the reader logs (formatted, without the entry's time
// stamp), whether or not a log file is being written. Null to stop. The tool
// taa uses it to tell why an extraction failed.
typedef void (*DebugLogListener)(const char *message, void *context);
void setDebugLogListener(DebugLogListener listener, void *context);

// The reader's name match: equal after folding ASCII letters to upper case and
// '\' and '/' to '_'. No wildcards; the whole stored path is compared.
bool namesMatch(const char *wanted, const char *stored);
