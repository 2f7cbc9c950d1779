/*
 * Answers wall-clock, tick and sleep requests through one process-wide clock source that can be
 * swapped, and converts between epoch seconds and local calendar fields. The free functions
 * NowMicroseconds, TickCount and SleepMs look up the current source on each call, so a replacement
 * takes effect from the next call on. MonotonicMs and the two local-time conversions bypass that
 * source and ask the C library directly.
 */
#include "platform/Clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <sched.h>

namespace platform {
namespace {

class SystemClockSource : public ClockSource {
public:
    int64_t NowMicroseconds() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    }
    // The cast keeps the low 32 bits, so the count wraps to 0 after 4294967295 ms, about 49.7
    // days.
    uint32_t TickCount() override { return static_cast<uint32_t>(MonotonicMs()); }
    void SleepMs(int32_t ms) override {
        if (ms <= 0) {
            sched_yield();
            return;
        }
        // 1500 ms becomes 1 s and 500000000 ns; the split is needed because nanosleep rejects a
        // nanosecond part of a full second or more.
        timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
        // A signal can end nanosleep early; it then stores the time left in ts, so the repeat
        // sleeps only the rest.
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
};

// The pointer lives inside a function so that it is initialised on first use, even when another
// file's static constructor asks for the time.
std::atomic<ClockSource*>& Installed() {
    static std::atomic<ClockSource*> installed{nullptr};
    return installed;
}

ClockSource& Current() {
    ClockSource* source = Installed().load(std::memory_order_acquire);
    return source ? *source : SystemClock();
}

}  // namespace

ClockSource& SystemClock() {
    // Leaving it allocated lets destructors that run at process exit still read the clock.
    static SystemClockSource* clock = new SystemClockSource();  // never destroyed
    return *clock;
}

void SetClockSource(ClockSource* source) { Installed().store(source, std::memory_order_release); }

int64_t NowMicroseconds() { return Current().NowMicroseconds(); }
uint32_t TickCount() { return Current().TickCount(); }
void SleepMs(int32_t ms) { Current().SleepMs(ms); }

int64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool ToLocalTime(int64_t seconds, LocalTime& out) {
    time_t t = static_cast<time_t>(seconds);
    tm parts{};
    if (localtime_r(&t, &parts) == nullptr) return false;
    out.year = parts.tm_year + 1900;
    out.month = parts.tm_mon + 1;
    out.day = parts.tm_mday;
    out.hour = parts.tm_hour;
    out.minute = parts.tm_min;
    out.second = parts.tm_sec;
    out.dayOfWeek = parts.tm_wday;
    out.dayOfYear = parts.tm_yday;
    return true;
}

int64_t FromLocalTime(const LocalTime& local) {
    tm parts{};
    parts.tm_year = local.year - 1900;
    parts.tm_mon = local.month - 1;
    parts.tm_mday = local.day;
    parts.tm_hour = local.hour;
    parts.tm_min = local.minute;
    parts.tm_sec = local.second;
    // -1 makes mktime decide from the time zone rules whether daylight saving applies. dayOfWeek
    // and dayOfYear are not passed on, as mktime ignores them.
    parts.tm_isdst = -1;
    time_t t = mktime(&parts);
    return t == static_cast<time_t>(-1) ? -1 : static_cast<int64_t>(t);
}

}  // namespace platform
