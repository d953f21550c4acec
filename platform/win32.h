// The two Windows calls the system makes, on this platform.
#pragma once

#include "platform/win_types.h"

#ifndef _WIN32
// Milliseconds since an arbitrary fixed point (monotonic, wraps at 2^32).
// Follows the virtual clock when virtual time is on (platform/virtual_time.h).
DWORD GetTickCount();

// The window in front, for the audio library. There is no such notion here:
// returns a null handle, which the audio stand-in accepts.
HWND GetForegroundWindow();
#endif
// On Windows both are the system's own (kernel32, user32): GetTickCount
// reads real time even in virtual time (only the archive reader's debug log
// reads it, for the elapsed time of its entries).
