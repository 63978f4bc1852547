// offscreen_host.cpp - the layer's counter and current-context check for
// programs that draw offscreen without a window.
#include "platform/offscreen_host.h"

#include "platform/offscreen_gl.h"
#include "platform/platform.h"

namespace platform {

namespace {
// Constant-initialised, so the turn clock's start before main reads 0.
std::int64_t counterValue = 0;
}  // namespace

BOOL QueryPerformanceCounter(std::int64_t* count) {
    if (count == nullptr) return 0;
    *count = counterValue;
    return 1;
}

BOOL QueryPerformanceFrequency(std::int64_t* frequency) {
    if (frequency == nullptr) return 0;
    *frequency = offscreen::kTicksPerSecond;
    return 1;
}

bool HasCurrentContext() { return OffscreenCurrent() != nullptr; }

namespace offscreen {
void SetCounter(std::int64_t count) { counterValue = count; }
}  // namespace offscreen

}  // namespace platform
