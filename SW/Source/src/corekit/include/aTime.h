// aTime: a broken-down local time with milliseconds, used for the log's time stamps and for
// dates in texts.
#pragma once

#include <cstdint>

#include "aString.h"

class aTime {
public:
    aTime();

    // The wall clock's local date and time, with its milliseconds.
    static aTime Now();
    // That moment (seconds since the epoch) in local time, milliseconds 0.
    static aTime FromTime(int64_t secondsSinceEpoch);
    // A moment given in microseconds since the epoch, with its milliseconds.
    static aTime FromMicroseconds(int64_t microsecondsSinceEpoch);

    aString DateText() const;  // "YYYY-MM-DD"
    aString TimeText() const;  // "HH:MM:SS"

    int32_t second;       // 0..60
    int32_t minute;       // 0..59
    int32_t hour;         // 0..23
    int32_t dayOfMonth;   // 1..31
    int32_t month;        // 0..11
    int32_t year;         // years since 1900
    int32_t weekDay;      // 0..6, Sunday 0
    int32_t yearDay;      // 0..365
    int32_t daylightSaving; // -1: not known here (MakeTime lets the platform look it up)
    int32_t milliseconds; // 0..999
};

// Seconds since the epoch of a local date and time, as mktime computes them (daylight saving
// looked up); -1 when the time cannot be represented.
int64_t MakeTime(const aTime& time);
