// The Windows integer and handle types that the system's platform calls use,
// on this platform (the audio stand-in and the Windows calls share them).
// On Windows they are Windows' own.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cstdint>

typedef uint32_t DWORD;
typedef int BOOL;
typedef void *HWND;
#endif
