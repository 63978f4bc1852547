// debug_output_win32.cpp - the system's debug channel on Windows: a debugger,
// or a viewer such as DebugView, shows what the card writes there.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace platform {

void SystemDebugString(const char* text) { ::OutputDebugStringA(text); }

}  // namespace platform
