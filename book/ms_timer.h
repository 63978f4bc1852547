// ms_timer.h - whole milliseconds on the performance counter.
#pragma once

#include <cstdint>

class MsTimer {
public:
    MsTimer() = default;
    virtual ~MsTimer() {}

    // Takes the start point, then asks the counter's frequency. 0 when the
    // system has no performance counter (the start point is taken all the same).
    int Start();

    // Whole milliseconds since the start point; only the low 32 bits.
    std::uint32_t ElapsedMs();

    // Moves the start point to now, keeping the part of a millisecond that had
    // passed since the last whole-millisecond boundary.
    void Restart();

    std::int64_t countsPerMs = 0;  // counter ticks per millisecond (frequency / 1000, truncated)
    std::int64_t startCount = 0;   // counter value of the start point
};

// The clock of the page turn; constructed and started before main runs.
extern MsTimer turnClock;
