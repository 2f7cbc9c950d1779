/*
 * These tests replace the platform's clock with one that moves only when told to, then check that
 * time, ticks and sleeps all go through it. They also check that the system clock can be restored
 * and that calendar conversion works in both directions. The installed source is shared by the
 * whole process, so the fixture removes it after each test.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Time stands still until `SleepMs` moves both counters forward at once, so a test of a long wait
// takes no real time. Zero and negative sleeps change nothing.
class FixedClock : public platform::ClockSource {
public:
    int64_t now = 0;
    uint32_t ticks = 0;
    int64_t NowMicroseconds() override { return now; }
    uint32_t TickCount() override { return ticks; }
    void SleepMs(int32_t ms) override {
        if (ms > 0) {
            now += static_cast<int64_t>(ms) * 1000;
            ticks += static_cast<uint32_t>(ms);
        }
    }
};

class PlatformClock : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected calendar values are in UTC. `tzset` makes the C library read the changed
        // variable.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // The fake clock is a local of the test body and is already gone here, so it must not stay
    // installed for the next test.
    void TearDown() override { platform::SetClockSource(nullptr); }
};

TEST_F(PlatformClock, InstalledSourceDrivesTimeTicksAndSleeps) {
    FixedClock fixed;
    fixed.now = 1700000000LL * 1000000 + 123456;
    // This is 16 below the wrap. After 30000 ticks the counter reads 29984, and the unsigned
    // difference is still 30000.
    fixed.ticks = 0xFFFFFFF0u;
    platform::SetClockSource(&fixed);

    EXPECT_EQ(platform::NowMicroseconds(), 1700000000LL * 1000000 + 123456);
    EXPECT_EQ(platform::NowSeconds(), 1700000000LL);
    uint32_t before = platform::TickCount();
    platform::SleepMs(30000);
    // The tick count wraps; the difference stays right.
    EXPECT_EQ(static_cast<uint32_t>(platform::TickCount() - before), 30000u);
    EXPECT_EQ(platform::NowSeconds(), 1700000030LL);
}

TEST_F(PlatformClock, RestoringTheSystemClockGivesRealTime) {
    FixedClock fixed;
    platform::SetClockSource(&fixed);
    platform::SetClockSource(nullptr);
    int64_t real = static_cast<int64_t>(time(nullptr));
    // The two clocks are read one after the other, so a second may pass between them.
    EXPECT_NEAR(static_cast<double>(platform::NowSeconds()), static_cast<double>(real), 2.0);
}

TEST_F(PlatformClock, LocalTimeRoundTripsInUtc) {
    struct Case {
        int64_t seconds;
        platform::LocalTime expected;
    };
    // The last two fields are the weekday, with Sunday as 0, and the day of the year counted from
    // 0. 29 February 2000 is a Tuesday, 2, and day 31 + 28 = 59.
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0, 4, 0}},
        {951782400, {2000, 2, 29, 0, 0, 0, 2, 59}},
        {1798761599, {2026, 12, 31, 23, 59, 59, 4, 364}},
    };
    for (const Case& c : cases) {
        platform::LocalTime got{};
        ASSERT_TRUE(platform::ToLocalTime(c.seconds, got)) << c.seconds;
        EXPECT_EQ(got.year, c.expected.year) << c.seconds;
        EXPECT_EQ(got.month, c.expected.month) << c.seconds;
        EXPECT_EQ(got.day, c.expected.day) << c.seconds;
        EXPECT_EQ(got.hour, c.expected.hour) << c.seconds;
        EXPECT_EQ(got.minute, c.expected.minute) << c.seconds;
        EXPECT_EQ(got.second, c.expected.second) << c.seconds;
        EXPECT_EQ(got.dayOfWeek, c.expected.dayOfWeek) << c.seconds;
        EXPECT_EQ(got.dayOfYear, c.expected.dayOfYear) << c.seconds;
        // Converting the filled structure back must give the original second, so the two functions
        // are inverses for these cases.
        EXPECT_EQ(platform::FromLocalTime(got), c.seconds);
    }
}

}  // namespace
