// ms_timer_counter_test.cpp - the page-turn clock on a counter that moves
// between two readings, as a real one does. The clock is built here with a
// counter of this file's own instead of the window-system layer's.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/platform.h"
#include "book/ms_timer.h"

namespace {

// Constant-initialised: the clock reads the counter before main.
std::int64_t counterNow = 0;
std::int64_t ticksPerRead = 0;  // how far the counter moves with every reading
int readings = 0;

}  // namespace

namespace platform {

BOOL QueryPerformanceCounter(std::int64_t* count) {
    *count = counterNow;
    counterNow += ticksPerRead;
    ++readings;
    return 1;
}

BOOL QueryPerformanceFrequency(std::int64_t* frequency) {
    *frequency = 10000000;  // 10,000 ticks a millisecond
    return 1;
}

}  // namespace platform

namespace {

struct RestartCase {
    const char* name;
    std::int64_t step;       // ticks between two readings
    std::int64_t restartAt;  // the counter when Restart begins
    std::int64_t start;      // the new start point
    std::uint32_t msAfter;   // ElapsedMs read right after Restart
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

// Started at 0, then restarted at 12,500 ticks: the remainder (2,500) comes
// from the first reading, the base from the second, so every tick that passed
// between the two stays on the clock.
const RestartCase kRestarts[] = {
    {"counter_standing_still", 0, 12500, 10000, 0},
    // Readings 12,500 and 13,500: the start lies 2,500 before the second.
    {"a_tenth_of_a_millisecond_between_readings", 1000, 12500, 11000, 0},
    // Readings 12,500 and 21,500; the reading after Restart is 30,500.
    {"most_of_a_millisecond_between_readings", 9000, 12500, 19000, 1},
};

class RestartOnAMovingCounter : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartOnAMovingCounter, TakesTheRemainderFromTheFirstReadingAndTheBaseFromTheSecond) {
    const RestartCase& c = GetParam();
    ticksPerRead = c.step;
    counterNow = 0;
    MsTimer timer;
    ASSERT_EQ(timer.Start(), 1);
    EXPECT_EQ(timer.startCount, 0);  // the reading comes before the frequency

    counterNow = c.restartAt;
    readings = 0;
    timer.Restart();
    EXPECT_EQ(readings, 2);
    EXPECT_EQ(timer.startCount, c.start);
    EXPECT_EQ(timer.ElapsedMs(), c.msAfter);
    ticksPerRead = 0;
}

INSTANTIATE_TEST_SUITE_P(Counters, RestartOnAMovingCounter, ::testing::ValuesIn(kRestarts),
                         [](const ::testing::TestParamInfo<RestartCase>& info) { return info.param.name; });

}  // namespace
