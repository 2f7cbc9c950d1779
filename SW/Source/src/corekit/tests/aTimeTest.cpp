/*
 * Checks that aTime converts seconds and microseconds since 1970 into calendar fields and back,
 * and that the current time comes from whichever clock source is installed. The expected texts are
 * UTC, so they rest on the time zone set during static initialisation, before a test body runs.
 */
#include "aTime.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Clock.h"

namespace {

// Local time is UTC for the whole test program; set before the first time conversion.
const bool kUtc = [] { return setenv("TZ", "UTC", 1) == 0; }();

class FixedClock : public platform::ClockSource {
public:
    explicit FixedClock(int64_t now) : now_(now) {}
    int64_t NowMicroseconds() override { return now_; }
    uint32_t TickCount() override { return 0; }
    void SleepMs(int32_t) override {}

private:
    int64_t now_;
};

TEST(aTime, FromTimeInUtc)
{
    ASSERT_TRUE(kUtc);
    struct Case {
        int64_t seconds;
        const char* date;
        const char* time;
        int32_t weekDay;
        int32_t yearDay;
    };
    // Week days count from Sunday as 0 and year days from 0: 29 February 2000 is 31 + 28 = 59.
    const Case cases[] = {
        {0, "1970-01-01", "00:00:00", 4, 0},
        {1367848989, "2013-05-06", "14:03:09", 1, 125},
        {951825600, "2000-02-29", "12:00:00", 2, 59},
        {4102444799, "2099-12-31", "23:59:59", 4, 364},  // beyond 32-bit seconds
    };
    for (const Case& c : cases) {
        aTime time = aTime::FromTime(c.seconds);
        EXPECT_STREQ(c.date, time.DateText().CStr()) << c.seconds;
        EXPECT_STREQ(c.time, time.TimeText().CStr()) << c.seconds;
        EXPECT_EQ(c.weekDay, time.weekDay) << c.seconds;
        EXPECT_EQ(c.yearDay, time.yearDay) << c.seconds;
        EXPECT_EQ(0, time.milliseconds);
        EXPECT_EQ(c.seconds, MakeTime(time)) << c.seconds;
    }
}

TEST(aTime, NowReadsTheInstalledClockWithMilliseconds)
{
    // The fraction is 45999 microseconds, which must be cut to 45 milliseconds, not rounded to 46.
    FixedClock clock(1367848989045999);
    platform::SetClockSource(&clock);
    aTime now = aTime::Now();
    // Takes the local clock out again, as its pointer would dangle after the test.
    platform::SetClockSource(nullptr);
    EXPECT_STREQ("2013-05-06", now.DateText().CStr());
    EXPECT_STREQ("14:03:09", now.TimeText().CStr());
    EXPECT_EQ(45, now.milliseconds);
    EXPECT_EQ(4, now.month);    // from 0
    EXPECT_EQ(113, now.year);   // since 1900
}

TEST(aTime, MicrosecondsBeforeTheEpochRoundDown)
{
    // Rounding toward zero would give second 0 with -1 milliseconds; rounding down gives second -1
    // with 999.
    aTime time = aTime::FromMicroseconds(-1000);  // 1969-12-31 23:59:59.999
    EXPECT_STREQ("1969-12-31", time.DateText().CStr());
    EXPECT_STREQ("23:59:59", time.TimeText().CStr());
    EXPECT_EQ(999, time.milliseconds);
}

TEST(aTime, MakeTimeNormalisesFieldsOutOfRange)
{
    aTime time = aTime::FromTime(1367848989);
    // Second 9 becomes 69, which MakeTime must carry into the minute.
    time.second += 60;  // one minute later
    EXPECT_EQ(1367848989 + 60, MakeTime(time));
}

}  // namespace
