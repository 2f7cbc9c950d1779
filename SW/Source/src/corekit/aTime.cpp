/*
 * Converts between time since the epoch and calendar fields in local time, and prints them. Fields
 * count as in struct tm, months from 0 and years from 1900, while the platform type uses plain
 * numbers, so FromTime and MakeTime shift them in opposite directions.
 */
#include "aTime.h"

#include "platform/Clock.h"

// Starts at the epoch, 1 January 1970, a Thursday.
aTime::aTime()
    : second(0), minute(0), hour(0), dayOfMonth(1), month(0), year(70), weekDay(4), yearDay(0),
      daylightSaving(0), milliseconds(0)
{
}

aTime aTime::Now()
{
    return FromMicroseconds(platform::NowMicroseconds());
}

aTime aTime::FromMicroseconds(int64_t microsecondsSinceEpoch)
{
    int64_t seconds = microsecondsSinceEpoch / 1000000;
    int64_t rest = microsecondsSinceEpoch % 1000000;
    // Division truncates towards zero, so a moment before the epoch is moved down a second: -1
    // gives second -1 and rest 999999, hence 999 milliseconds.
    if (rest < 0) {
        rest += 1000000;
        --seconds;
    }
    aTime time = FromTime(seconds);
    time.milliseconds = static_cast<int32_t>(rest / 1000);
    return time;
}

// A moment the platform cannot convert reads as the epoch.
aTime aTime::FromTime(int64_t secondsSinceEpoch)
{
    aTime time;
    platform::LocalTime local{};
    if (!platform::ToLocalTime(secondsSinceEpoch, local))
        return time;
    time.second = local.second;
    time.minute = local.minute;
    time.hour = local.hour;
    time.dayOfMonth = local.day;
    time.month = local.month - 1;
    time.year = local.year - 1900;
    time.weekDay = local.dayOfWeek;
    time.yearDay = local.dayOfYear;
    time.daylightSaving = -1;
    time.milliseconds = 0;
    return time;
}

aString aTime::DateText() const
{
    return aString::Format("%.4d-%.2d-%.2d", year + 1900, month + 1, dayOfMonth);
}

aString aTime::TimeText() const
{
    return aString::Format("%.2d:%.2d:%.2d", hour, minute, second);
}

int64_t MakeTime(const aTime& time)
{
    // Milliseconds and the daylight saving flag are not carried over.
    platform::LocalTime local{};
    local.year = time.year + 1900;
    local.month = time.month + 1;
    local.day = time.dayOfMonth;
    local.hour = time.hour;
    local.minute = time.minute;
    local.second = time.second;
    local.dayOfWeek = time.weekDay;
    local.dayOfYear = time.yearDay;
    return platform::FromLocalTime(local);
}
