// frame_pacer_test.cpp - the clock that holds frames to the display's refresh
// where the display gives no vertical sync.
#include "platform/frame_pacer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

const std::int64_t kMs = 1000000;

// Draws `frames` frames that take `drawTime` each and sleep as the pacer says;
// the time at which the last one is presented.
std::int64_t Present(FramePacer* pacer, std::int64_t start, int frames, std::int64_t drawTime) {
    std::int64_t now = start;
    std::int64_t presented = start;
    for (int i = 0; i < frames; ++i) {
        presented = now;
        now = pacer->WakeTime(now) + drawTime;
    }
    return presented;
}

}  // namespace

TEST(FramePacer, PeriodFollowsTheRefreshRate) {
    struct Case {
        const char* name;
        int rate;
        std::int64_t period;
    };
    const Case cases[] = {
        {"not known: 60 Hz", 0, 16666666},
        {"60 Hz", 60, 16666666},
        {"75 Hz", 75, 13333333},
        {"144 Hz", 144, 6944444},
        {"nonsense: 60 Hz", -5, 16666666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramePacer pacer;
        pacer.SetRate(c.rate);
        EXPECT_EQ(pacer.Period(), c.period);
    }
}

TEST(FramePacer, SixtyQuickFramesTakeOneSecondWhateverTheirDrawingTime) {
    // Absolute deadlines: the drawing time is inside the period, it is not
    // added to it, so the series does not drift.
    for (std::int64_t drawTime : {std::int64_t(0), 2 * kMs, 9 * kMs, 16 * kMs}) {
        SCOPED_TRACE(drawTime);
        FramePacer pacer;
        pacer.SetRate(60);
        const std::int64_t start = 5000 * kMs;
        const std::int64_t last = Present(&pacer, start, 61, drawTime);
        // Frame 61 comes 60 periods after frame 1, give or take the drawing
        // time of the first frame after the deadline.
        EXPECT_GE(last - start, 60 * pacer.Period());
        EXPECT_LE(last - start, 60 * pacer.Period() + drawTime);
    }
}

TEST(FramePacer, HoldsEachFrameToItsDeadline) {
    FramePacer pacer;
    pacer.SetRate(60);
    const std::int64_t p = pacer.Period();
    // The first frame is presented at once; the next may start one period later.
    EXPECT_EQ(pacer.WakeTime(100 * kMs), 100 * kMs + p);
    // Drawn in 3 ms: it waits for the second deadline, not for 3 ms + a period.
    EXPECT_EQ(pacer.WakeTime(100 * kMs + p + 3 * kMs), 100 * kMs + 2 * p);
    // Drawn in 12 ms, a little late for nothing: still the series' deadline.
    EXPECT_EQ(pacer.WakeTime(100 * kMs + 2 * p + 12 * kMs), 100 * kMs + 3 * p);
}

TEST(FramePacer, AFrameAfterARestOrASlowFrameStartsANewSeries) {
    struct Case {
        const char* name;
        std::int64_t presentedAfter;  // since the deadline of the previous frame
    };
    const Case cases[] = {
        {"after a rest of a minute", 60000 * kMs},
        {"after a frame slower than two periods", 40 * kMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramePacer pacer;
        pacer.SetRate(60);
        const std::int64_t deadline = pacer.WakeTime(0);
        const std::int64_t now = deadline + c.presentedAfter;
        // No burst of catch-up frames: the next frame waits one period.
        EXPECT_EQ(pacer.WakeTime(now), now + pacer.Period());
    }
}

TEST(FramePacer, ResetStartsANewSeries) {
    FramePacer pacer;
    pacer.SetRate(60);
    pacer.WakeTime(0);
    pacer.Reset();
    EXPECT_EQ(pacer.WakeTime(5 * kMs), 5 * kMs + pacer.Period());
}
