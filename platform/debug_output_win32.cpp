// debug_output_win32.cpp - the debug channel on Windows: the system's own
// (a debugger, or a viewer such as DebugView, shows it), and stderr as well
// when the program has one, so that a tool run from a console or with its
// output redirected shows the same lines as on Linux. A windowed program
// started from the desktop has no stderr; writing to it then does nothing.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>

#include "platform/platform.h"

void platform::OutputDebugStringA(const char* text) {
    if (text == nullptr) return;
    ::OutputDebugStringA(text);
    std::fputs(text, stderr);
    std::fflush(stderr);
}
