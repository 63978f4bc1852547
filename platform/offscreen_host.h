// offscreen_host.h - the part of the window-system layer that a program
// drawing the book offscreen, with no window, links (bookshot): the book asks
// the layer only for the performance counter (its turn clock) and whether a
// rendering context is current (its exit-time clean-ups).
//
// The counter here stands still until the program sets it, so a frame shows
// the turn at exactly the moment the program chooses; it runs at
// offscreen::kTicksPerSecond. The current context is Mesa's offscreen one
// (offscreen_gl.h). Linked instead of a backend, never beside one.
#pragma once

#include <cstdint>

namespace platform {
namespace offscreen {

const std::int64_t kTicksPerSecond = 10000000;

// The counter's value from now on.
void SetCounter(std::int64_t count);

}  // namespace offscreen
}  // namespace platform
