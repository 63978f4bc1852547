// platform_common.cpp - the parts of the window-system layer every backend shares.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/debug_output.h"
#include "platform/platform.h"

namespace platform {

#ifdef _WIN32
// The system's own debug channel (debug_output_win32.cpp).
void SystemDebugString(const char* text);
#endif

const char* const IDI_WINLOGO = "IDI_WINLOGO";
const char* const IDC_ARROW = "IDC_ARROW";

// On Windows the debug channel is seen only by a debugger that listens, never
// by the person watching the card; the lines go there on Windows too. Here it is
// stderr, written verbatim (the texts carry their own line breaks, or none), and
// only when asked for with HAPPY_BIRTHDAY_DEBUG=1: a card with fewer than five
// pages reports each missing one, and that must not greet the user in a terminal
// at every start. The variable is read at each call, so a test can turn the
// channel on and off.
bool DebugOutputWanted() {
    const char* wanted = std::getenv("HAPPY_BIRTHDAY_DEBUG");
    return wanted != nullptr && wanted[0] != '\0' && std::strcmp(wanted, "0") != 0;
}

void OutputDebugStringA(const char* text) {
    if (text == nullptr) return;
#ifdef _WIN32
    SystemDebugString(text);
#endif
    if (!DebugOutputWanted()) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

bool ThreadsAvailable() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return false;
#else
    return true;
#endif
}

}  // namespace platform
