// Wall clock, millisecond tick count, sleeping and local time.
// All time in the system goes through these functions; tests replace the source with SetClockSource
// so that wall-clock time, ticks and sleeps can be driven without waiting.
#pragma once
#include <cstdint>

namespace platform {

// Broken-down local time.
struct LocalTime {
    int32_t year;        // e.g. 2026
    int32_t month;       // 1..12
    int32_t day;         // 1..31
    int32_t hour;        // 0..23
    int32_t minute;      // 0..59
    int32_t second;      // 0..60
    int32_t dayOfWeek;   // 0 = Sunday
    int32_t dayOfYear;   // 0..365
};

// A source of time. The default one reads CLOCK_REALTIME / CLOCK_MONOTONIC and sleeps for real.
class ClockSource {
public:
    virtual ~ClockSource() = default;
    virtual int64_t NowMicroseconds() = 0;   // wall clock, microseconds since the epoch (UTC)
    virtual uint32_t TickCount() = 0;        // milliseconds, wraps; compare by difference only
    virtual void SleepMs(int32_t ms) = 0;    // ms <= 0 yields
};

// Replaces the clock source for the whole process; nullptr restores the system clock.
// The caller keeps ownership and must keep the source alive while it is installed.
void SetClockSource(ClockSource* source);

// The system clock (never replaced), for code that must measure real time such as timed waits.
ClockSource& SystemClock();

int64_t NowMicroseconds();
inline int64_t NowSeconds() { return NowMicroseconds() / 1000000; }
uint32_t TickCount();
void SleepMs(int32_t ms);

// Local time of a moment in seconds since the epoch (TZ rules of the process). False on failure.
bool ToLocalTime(int64_t seconds, LocalTime& out);
// Seconds since the epoch of a local time (mktime rules: fields out of range are normalised). -1 on failure.
int64_t FromLocalTime(const LocalTime& local);
// Monotonic milliseconds as 64 bits (never wraps), real time.
int64_t MonotonicMs();

}  // namespace platform
