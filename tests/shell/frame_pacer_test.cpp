// frame_pacer_test.cpp - the clock that holds frames to the display's refresh
// where the display gives no vertical sync.
#include "platform/frame_pacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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

// Swaps that may already wait for the display themselves (the Windows backend:
// a driver may keep the swap interval or ignore it).
namespace {

const std::int64_t kSlack = 1 * kMs;

// Presents `frames` frames whose swap returns at `swapReturns(i, held)` (the
// display's doing) and holds each as the pacer says; the times at which each
// frame's hold ends.
template <typename SwapReturns>
std::vector<std::int64_t> Hold(FramePacer* pacer, int frames, SwapReturns swapReturns) {
    std::vector<std::int64_t> ends;
    std::int64_t held = 0;
    for (int i = 0; i < frames; ++i) {
        const std::int64_t returned = swapReturns(i, held);
        held = pacer->HoldTime(returned, kSlack);
        EXPECT_GE(held, returned);
        ends.push_back(held);
    }
    return ends;
}

}  // namespace

TEST(FramePacer, HoldTimeTable) {
    struct Case {
        const char* name;
        std::int64_t drawTime;  // from the end of a hold to the swap's call
        bool synchronised;      // the swap returns at the next refresh
        std::int64_t early;     // how early a synchronised swap returns
        bool held;              // whether any frame but the first is held
    };
    const Case cases[] = {
        {"unsynchronised, drawn at once", 0, false, 0, true},
        {"unsynchronised, drawn in 9 ms", 9 * kMs, false, 0, true},
        {"synchronised", 5 * kMs, true, 0, false},
        {"synchronised, back a trifle early", 5 * kMs, true, kSlack / 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramePacer pacer;
        pacer.SetRate(60);
        const std::int64_t p = pacer.Period();
        const std::int64_t start = 7000 * kMs;
        std::vector<std::int64_t> returns;
        const std::vector<std::int64_t> ends = Hold(&pacer, 61, [&](int i, std::int64_t held) {
            std::int64_t at;
            if (i == 0) {
                at = start;
            } else if (c.synchronised) {
                // The refresh after the call, a period after the previous one.
                at = start + i * p - c.early;
            } else {
                at = held + c.drawTime;
            }
            returns.push_back(at);
            return at;
        });
        // The first frame of a series is never held.
        EXPECT_EQ(ends[0], start);
        bool anyHeld = false;
        for (std::size_t i = 1; i < ends.size(); ++i) {
            if (ends[i] > returns[i]) anyHeld = true;
            // Never presented faster than the display: a period apart, less the slack.
            EXPECT_GE(ends[i] - ends[i - 1], p - kSlack) << "frame " << i;
        }
        EXPECT_EQ(anyHeld, c.held);
        // Absolute deadlines: sixty frames take one second, the slack does not add up.
        EXPECT_GE(ends[60] - start, 60 * p - kSlack);
        EXPECT_LE(ends[60] - start, 60 * p + c.drawTime);
    }
}

TEST(FramePacer, HoldTimeAfterARestStartsANewSeriesUnheld) {
    FramePacer pacer;
    pacer.SetRate(60);
    EXPECT_EQ(pacer.HoldTime(0, kSlack), 0);
    EXPECT_EQ(pacer.HoldTime(1 * kMs, kSlack), pacer.Period() - kSlack);
    const std::int64_t later = 60000 * kMs;
    EXPECT_EQ(pacer.HoldTime(later, kSlack), later);
}
