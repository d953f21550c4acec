// What Windows accepts as the name of a file in a folder, as a pure rule
// that every build can test. taa.exe extracts a member under its name
// reduced by this rule, so that no member name reaches outside the output
// folder (a drive prefix "C:name"), into an alternate data stream
// ("name:stream"), or to a device (CON, NUL, COM1, ...).
#pragma once

#include <string>

namespace tools {

// Reduces one path component `name` (UTF-8, no / or \) to a file name that
// Windows takes as it is, in the folder it is written to: a leading drive
// prefix ("C:") is dropped; the characters Windows does not allow in a name
// (< > : " | ? * and control characters) and bytes that are not UTF-8 become
// '_'; trailing dots and spaces are dropped; a device name (CON, PRN, AUX,
// NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, with or without an extension) gets a
// leading '_'. False when nothing is left ("", ".", "..", "C:", "...").
bool windowsFileName(const std::string &name, std::string &safe);

// Whether Windows takes the name `name` (one component) as a device rather
// than a file: CON, NUL, COM1, "nul.txt", "CON  " and the like.
bool isWindowsDeviceName(const std::string &name);

// Whether `text` is UTF-8 (no overlong forms, no surrogates): the character
// set of every member name and password the tools write, on every platform.
bool isUtf8(const std::string &text);

} // namespace tools
