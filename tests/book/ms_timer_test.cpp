// ms_timer_test.cpp - the page-turn clock on scripted performance counters.
#include <gtest/gtest.h>
#include <cstdint>

#include "book/ms_timer.h"
#include "platform/platform_double.h"

namespace fake = platform::fake;

// Read before any test touches the double: the clock was started during the
// program's static initialisation, on the double's 10 MHz counter.
static const std::int64_t countsPerMsAtStart = turnClock.countsPerMs;

TEST(TurnClock, IsStartedBeforeMain) { EXPECT_EQ(countsPerMsAtStart, 10000); }

class MsTimerTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
    void TearDown() override { fake::Reset(); }
};

struct ElapsedCase {
    const char* name;
    std::int64_t frequency;
    std::int64_t start;
    std::int64_t ticks;
    std::int64_t countsPerMs;
    std::uint32_t ms;
};

TEST_F(MsTimerTest, ElapsedMsTruncatesWholeMilliseconds) {
    const ElapsedCase cases[] = {
        {"right after Start", 10000000, 0, 0, 10000, 0},
        {"one tick short of 2 ms", 10000000, 0, 19999, 10000, 1},
        {"exactly 2 ms", 10000000, 0, 20000, 10000, 2},
        {"ACPI timer, truncated ticks per ms", 3579545, 0, 3579 * 1000, 3579, 1000},
        {"ACPI timer runs fast: one real second", 3579545, 0, 3579545, 3579, 1000},
        {"ACPI timer: a real minute", 3579545, 0, 3579545LL * 60, 3579, 60009},
        {"start far from zero", 10000000, 5000000000000LL, 12345678, 10000, 1234},
        {"negative start", 10000000, -7000, 10000, 10000, 1},
        {"2^32 ms wraps to 0", 1000, 0, 4294967296LL, 1, 0},
        {"2^32 + 5 ms reads 5", 1000000, 0, (4294967296LL + 5) * 1000, 1000, 5},
        {"just under the wrap", 1000, 0, 4294967295LL, 1, 4294967295u},
    };
    for (const ElapsedCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake::SetFrequency(c.frequency);
        fake::SetCounter(c.start);
        MsTimer timer;
        ASSERT_EQ(timer.Start(), 1);
        EXPECT_EQ(timer.countsPerMs, c.countsPerMs);
        EXPECT_EQ(timer.startCount, c.start);
        fake::AdvanceCounter(c.ticks);
        EXPECT_EQ(timer.ElapsedMs(), c.ms);
    }
}

TEST_F(MsTimerTest, StartTakesTheStartPointEvenWithoutAFrequency) {
    fake::SetCounter(777);
    fake::Fail("QueryPerformanceFrequency");
    MsTimer timer;
    EXPECT_EQ(timer.Start(), 0);
    EXPECT_EQ(timer.startCount, 777);
    EXPECT_EQ(timer.countsPerMs, 0);
    // The failure was for one call: the next Start works.
    EXPECT_EQ(timer.Start(), 1);
    EXPECT_EQ(timer.countsPerMs, 10000);
}

TEST_F(MsTimerTest, RestartCarriesThePartOfAMillisecond) {
    MsTimer timer;
    ASSERT_EQ(timer.Start(), 1);  // 10,000 ticks per ms, start 0
    fake::AdvanceCounter(12500);
    timer.Restart();
    // The remainder 2,500 is kept: the new start lies 2,500 ticks back.
    EXPECT_EQ(timer.startCount, 12500 - 2500);
    EXPECT_EQ(timer.ElapsedMs(), 0u);
    fake::AdvanceCounter(7499);
    EXPECT_EQ(timer.ElapsedMs(), 0u);
    fake::AdvanceCounter(1);
    EXPECT_EQ(timer.ElapsedMs(), 1u);  // after 7,500 ticks, not 10,000
}

TEST_F(MsTimerTest, RestartOnAWholeMillisecondKeepsNothing) {
    MsTimer timer;
    ASSERT_EQ(timer.Start(), 1);
    fake::AdvanceCounter(30000);
    timer.Restart();
    EXPECT_EQ(timer.startCount, 30000);
    EXPECT_EQ(timer.ElapsedMs(), 0u);
}

// No counter frequency at all, and a counter slower than 1000 Hz: countsPerMs
// is 0 and nothing may divide by it.
TEST_F(MsTimerTest, NoFrequencyReadsZeroWithoutDividing) {
    fake::Fail("QueryPerformanceFrequency", true);
    MsTimer timer;
    EXPECT_EQ(timer.Start(), 0);
    fake::AdvanceCounter(50000000);
    EXPECT_EQ(timer.ElapsedMs(), 0u);
    timer.Restart();
    EXPECT_EQ(timer.startCount, 50000000);
    fake::AdvanceCounter(50000000);
    EXPECT_EQ(timer.ElapsedMs(), 0u);
}

TEST_F(MsTimerTest, ASlowCounterStillCountsMilliseconds) {
    fake::SetFrequency(500);  // a tick every 2 ms
    MsTimer timer;
    EXPECT_EQ(timer.Start(), 1);
    EXPECT_EQ(timer.countsPerMs, 0);
    fake::AdvanceCounter(499);
    EXPECT_EQ(timer.ElapsedMs(), 998u);
    fake::AdvanceCounter(1);
    EXPECT_EQ(timer.ElapsedMs(), 1000u);  // a page turn still ends after a second
    timer.Restart();
    EXPECT_EQ(timer.ElapsedMs(), 0u);
    // A reading whose ticks x 1000 would overflow 64 bits still converts.
    fake::AdvanceCounter(INT64_C(3000000000000000000));
    EXPECT_EQ(timer.ElapsedMs(), static_cast<std::uint32_t>(UINT64_C(6000000000000000000)));
}
