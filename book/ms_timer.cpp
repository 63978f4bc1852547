// ms_timer.cpp - whole milliseconds on the performance counter.
#include "book/ms_timer.h"

#include "platform/platform.h"

// The page-turn clock is the first global the program constructs, and it is
// started right after construction, before any other initialiser runs (the
// priority is the same for both, so they run in the order written here).
__attribute__((init_priority(101))) MsTimer turnClock;

namespace {
struct TurnClockStarter {
    // Nothing checks whether the clock started: a machine without a counter
    // still gets a card, with ElapsedMs falling back as described below.
    TurnClockStarter() { turnClock.Start(); }
};
__attribute__((init_priority(101))) TurnClockStarter turnClockStarter;

// Milliseconds of a counter too slow for countsPerMs (under 1000 ticks a
// second), from its frequency asked again; 0 when there is no counter at all.
std::int64_t SlowCounterMs(std::int64_t ticks) {
    std::int64_t frequency = 0;
    if (!platform::QueryPerformanceFrequency(&frequency) || frequency <= 0) return 0;
    // Wide arithmetic: ticks x 1000 must not overflow for any reading.
    return static_cast<std::int64_t>(static_cast<__int128>(ticks) * 1000 / frequency);
}
}  // namespace

int MsTimer::Start() {
    // The start point first: it is taken even when the frequency is missing.
    platform::QueryPerformanceCounter(&startCount);
    if (!platform::QueryPerformanceFrequency(&countsPerMs)) return 0;
    countsPerMs /= 1000;
    return 1;
}

std::uint32_t MsTimer::ElapsedMs() {
    std::int64_t now = 0;
    platform::QueryPerformanceCounter(&now);
    // countsPerMs is 0 without a counter or with one slower than 1000 Hz. Rather
    // than divide by zero the clock converts with the frequency itself, so a
    // slow counter still ends a page turn after one second; with no counter at
    // all it reads 0 (a turn then rests at its start until Space ends it).
    if (countsPerMs == 0) return static_cast<std::uint32_t>(SlowCounterMs(now - startCount));
    return static_cast<std::uint32_t>((now - startCount) / countsPerMs);
}

void MsTimer::Restart() {
    std::int64_t first = 0;
    platform::QueryPerformanceCounter(&first);
    // The part of a millisecond already gone is kept; a clock without ticks per
    // millisecond has no such part to keep.
    const std::int64_t remainder = countsPerMs != 0 ? (first - startCount) % countsPerMs : 0;
    platform::QueryPerformanceCounter(&startCount);
    startCount -= remainder;
}
