// The Windows integer and handle types that the system's platform calls use,
// on this platform (the audio stand-in and the Windows calls share them).
#pragma once

#include <cstdint>

typedef uint32_t DWORD;
typedef int BOOL;
typedef void *HWND;
