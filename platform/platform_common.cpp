// platform_common.cpp - the parts of the window-system layer both backends share.
#include <cstdio>

#include "platform/platform.h"

namespace platform {

const char* const IDI_WINLOGO = "IDI_WINLOGO";
const char* const IDC_ARROW = "IDC_ARROW";

#ifndef _WIN32
// The card has no debugger attached in normal use; its debug channel is stderr,
// written verbatim (the texts carry their own line breaks, or none). Windows
// has a channel of its own (debug_output_win32.cpp).
void OutputDebugStringA(const char* text) {
    if (text == nullptr) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}
#endif

}  // namespace platform
