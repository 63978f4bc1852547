// frame_pacer.h - holds presented frames to the display's refresh rate where
// the display itself gives no vertical sync (a virtual X server, a driver
// with the sync switched off). Without it a running page turn would be drawn
// as fast as the processor allows, every frame but one in sixty thrown away.
//
// The deadlines are absolute and one refresh period apart, so sleeping to
// them never adds up to a drift: sixty frames take one second. A frame that
// comes more than a period late (the first one after the card rested, or one
// slower than the display) starts a new series at once rather than being
// followed by a burst of catch-up frames. Times are in nanoseconds of a
// monotonic clock.
#pragma once

#include <cstdint>

class FramePacer {
public:
    // The display's refresh rate in frames per second; 0 (not known) is 60.
    void SetRate(int framesPerSecond);
    std::int64_t Period() const { return period_; }

    // A frame has just been presented at `now`: the time until which the
    // caller sleeps before it draws the next one (`now` itself when it need
    // not sleep).
    std::int64_t WakeTime(std::int64_t now);

    // The same deadlines for a swap that may already wait for the display
    // itself (a driver that may keep the swap interval or ignore it): the
    // frame whose swap has just returned at `now` is held until its own
    // deadline less `slack` (`now` itself when it need not be held), the first
    // frame of a series not at all. A synchronised swap comes back at the
    // refresh, at most a trifle early, and the slack keeps it from ever being
    // held past the next refresh (which would halve the rate); an
    // unsynchronised one is held, so frames still come a period apart. A
    // caller uses either this or WakeTime, never both.
    std::int64_t HoldTime(std::int64_t now, std::int64_t slack);

    // Forgets the series: the next frame starts a new one.
    void Reset() { started_ = false; }

private:
    std::int64_t period_ = 1000000000 / 60;
    std::int64_t next_ = 0;  // when the next frame may start being drawn
    bool started_ = false;
};
