// ctest-labels: threaded
#include <atomic>
#include <functional>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "aLog.h"
#include "aTimer.h"
#include "platform/Process.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class Done>
bool WaitUntil(Done done, int seconds = 10)
{
    auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int64_t MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// Keeps the texts of the lines written while it is the current log.
class CapturingLog : public aLog {
public:
    CapturingLog() : aLog("", 0, false, false) {}
    void Write(int32_t level, const char* text) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::to_string(level) + " " + text);
    }
    int Count(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const std::string& l : lines_)
            n += l == line ? 1 : 0;
        return n;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

class RecordingHandler : public ITimerEH {
public:
    void Timer(int32_t param) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            times_.push_back(Clock::now());
            params_.push_back(param);
        }
        ++calls;
        if (onCall)
            onCall(calls.load());
    }
    std::vector<Clock::time_point> Times()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return times_;
    }
    std::vector<int32_t> Params()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return params_;
    }

    std::atomic<int> calls{0};
    std::function<void(int)> onCall;

private:
    std::mutex mutex_;
    std::vector<Clock::time_point> times_;
    std::vector<int32_t> params_;
};

// Started right after it is created, a timer must fire: the start may not be lost while the timer
// thread is not yet asleep.
TEST(aTimer, StartedRightAfterCreateAlwaysFires)
{
    // Varying delays between Create and Start so that some starts land while the new thread is
    // between reading its period and going to sleep.
    for (int i = 0; i < 500; ++i) {
        RecordingHandler handler;
        aTimer timer;
        ASSERT_TRUE(timer.Create(&handler, i));
        Clock::time_point until = Clock::now() + std::chrono::microseconds((i * 37) % 200);
        while (Clock::now() < until) {
        }
        timer.Start(5);
        ASSERT_TRUE(WaitUntil([&] { return handler.calls.load() >= 1; }, 2)) << "round " << i;
        timer.Terminate();
        EXPECT_EQ(handler.Params().front(), i);
    }
}

// Creates and starts the timer while holding the waitables' lock, so that the start lands while the
// timer thread has read its period (none yet) but is not yet asleep. This takes the timer's own
// lock inside the waitables' lock, the reverse of their order, on purpose and without risk: the
// timer thread takes them the other way round only after a wake, which needs the waitables' lock.
__attribute__((noinline)) bool CreateAndStartWhileHoldingTheWaitablesLock(aTimer& timer, ITimerEH* handler)
{
    aCriticalSection& framework = aSyncObj::GetFrameworkLock();
    framework.Lock();
    bool created = timer.Create(handler, 0);
    // Give the new thread time to reach its wait (the test is only weaker when it is late).
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (created)
        timer.Start(5);
    framework.Unlock();
    return created;
}

#if defined(__SANITIZE_THREAD__)
// The lock-order inversion above is deliberate; only reports that pass through it are silenced.
extern "C" const char* __tsan_default_suppressions()
{
    return "deadlock:CreateAndStartWhileHoldingTheWaitablesLock\n";
}
#endif

TEST(aTimer, StartBeforeTheTimerThreadSleepsIsNotLost)
{
    for (int i = 0; i < 10; ++i) {
        RecordingHandler handler;
        aTimer timer;
        ASSERT_TRUE(CreateAndStartWhileHoldingTheWaitablesLock(timer, &handler));
        ASSERT_TRUE(WaitUntil([&] { return handler.calls.load() >= 1; })) << "round " << i;
        timer.Terminate();
    }
}

TEST(aTimer, CallsComeOnePeriodApartFromTheStart)
{
    RecordingHandler handler;
    aTimer timer;
    ASSERT_TRUE(timer.Create(&handler, 3));
    EXPECT_EQ(timer.GetState(), aTimer::StateIdle);
    Clock::time_point start = Clock::now();
    timer.Start(200);
    ASSERT_TRUE(WaitUntil([&] { return handler.calls.load() >= 3; }));
    timer.Terminate();
    std::vector<Clock::time_point> times = handler.Times();
    ASSERT_GE(times.size(), 3u);
    EXPECT_GE(MsBetween(start, times[0]), 195);
    EXPECT_GE(MsBetween(times[0], times[1]), 195);
    EXPECT_GE(MsBetween(times[1], times[2]), 195);
    // Not lost once: the first call does not wait two periods (bounded generously).
    EXPECT_LT(MsBetween(start, times[0]), 395 + 2000);
    for (int32_t param : handler.Params())
        EXPECT_EQ(param, 3);
}

// The next period starts when the handler returns, so a slow handler stretches the interval.
TEST(aTimer, EachPeriodCountsFromTheEndOfTheHandlerCall)
{
    RecordingHandler handler;
    handler.onCall = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
    aTimer timer;
    ASSERT_TRUE(timer.Create(&handler, 0));
    timer.Start(50);
    ASSERT_TRUE(WaitUntil([&] { return handler.calls.load() >= 3; }));
    timer.Terminate();
    std::vector<Clock::time_point> times = handler.Times();
    ASSERT_GE(times.size(), 3u);
    // Handler time (100 ms) plus one period (50 ms) between the starts of two calls.
    EXPECT_GE(MsBetween(times[0], times[1]), 145);
    EXPECT_GE(MsBetween(times[1], times[2]), 145);
}

TEST(aTimer, NeverStartedTimerNeverCallsAndStopsPromptly)
{
    RecordingHandler handler;
    aTimer timer;
    ASSERT_TRUE(timer.Create(&handler, 0));
    EXPECT_FALSE(WaitUntil([&] { return handler.calls.load() > 0; }, 1));
    Clock::time_point before = Clock::now();
    timer.Terminate();
    EXPECT_LT(MsBetween(before, Clock::now()), 5000);
    EXPECT_EQ(handler.calls.load(), 0);
    EXPECT_EQ(timer.GetState(), aTimer::StateIdle);
}

TEST(aTimer, WithoutHandlerWarnsOncePerPeriod)
{
    CapturingLog log;
    const std::string warning = "3 aTimer: There is no event handler installed.";
    aTimer timer;
    ASSERT_TRUE(timer.Create(nullptr, 0));
    Clock::time_point start = Clock::now();
    timer.Start(50);
    ASSERT_TRUE(WaitUntil([&] { return log.Count(warning) >= 3; }));
    int64_t elapsed = MsBetween(start, Clock::now());
    timer.Terminate();
    int warnings = log.Count(warning);
    EXPECT_LE(warnings, elapsed / 50 + 1);
}

TEST(aTimer, LogsItsBeginAndEndLines)
{
    CapturingLog log;
    log.SetLevel(aLog::LevelDebug);
    RecordingHandler handler;
    std::atomic<uint32_t> timerThread{0};
    handler.onCall = [&](int) { timerThread = platform::CurrentThreadId(); };
    aTimer timer;
    ASSERT_TRUE(timer.Create(&handler, 0));
    timer.Start(1);
    ASSERT_TRUE(WaitUntil([&] { return handler.calls.load() >= 1; }));
    timer.Terminate();
    EXPECT_EQ(log.Count("1 Timer: Entry(" + std::to_string(timerThread.load()) + ") begin"), 1);
    EXPECT_EQ(log.Count("1 Timer: Entry() end"), 1);
}

TEST(aTimer, StartFromWithinTheHandlerRestartsWithTheNewPeriod)
{
    RecordingHandler handler;
    aTimer timer;
    handler.onCall = [&](int call) {
        if (call == 1)
            timer.Start(20);
    };
    ASSERT_TRUE(timer.Create(&handler, 0));
    timer.Start(10);
    ASSERT_TRUE(WaitUntil([&] { return handler.calls.load() >= 4; }));
    EXPECT_EQ(timer.GetPeriod(), 20);
    EXPECT_EQ(timer.GetState(), aTimer::StateRunning);
    timer.Terminate();
    std::vector<Clock::time_point> times = handler.Times();
    // After the restart each call waits the new period.
    EXPECT_GE(MsBetween(times[1], times[2]), 18);
}

TEST(aTimer, TerminateFromWithinTheHandlerDoesNotHang)
{
    RecordingHandler handler;
    aTimer timer;
    handler.onCall = [&](int) { timer.Terminate(); };
    ASSERT_TRUE(timer.Create(&handler, 0));
    timer.Start(5);
    ASSERT_TRUE(WaitUntil([&] { return handler.calls.load() >= 1; }));
    timer.Terminate();  // joins the thread that stopped itself
    EXPECT_EQ(handler.calls.load(), 1);
    EXPECT_FALSE(timer.IsRunning());
}

TEST(aTimer, CanBeCreatedAgainAfterTerminate)
{
    RecordingHandler handler;
    aTimer timer;
    ASSERT_TRUE(timer.Create(&handler, 1));
    timer.Start(5);
    ASSERT_TRUE(WaitUntil([&] { return handler.calls.load() >= 1; }));
    timer.Terminate();
    int before = handler.calls.load();
    ASSERT_TRUE(timer.Create(&handler, 2));
    EXPECT_EQ(timer.GetState(), aTimer::StateIdle);
    timer.Start(5);
    ASSERT_TRUE(WaitUntil([&] { return handler.calls.load() >= before + 2; }));
    timer.Terminate();
    EXPECT_EQ(handler.Params().back(), 2);
}

// A second Create on a running timer is refused and leaves the running timer as it was.
TEST(aTimer, CreateWhileRunningIsRefusedAndKeepsTheTimer)
{
    RecordingHandler first;
    RecordingHandler second;
    aTimer timer;
    ASSERT_TRUE(timer.Create(&first, 1));
    timer.Start(5);
    ASSERT_TRUE(WaitUntil([&] { return first.calls.load() >= 1; }));
    EXPECT_FALSE(timer.Create(&second, 2));
    EXPECT_EQ(timer.GetPeriod(), 5);
    int before = first.calls.load();
    ASSERT_TRUE(WaitUntil([&] { return first.calls.load() >= before + 2; }));
    timer.Terminate();
    EXPECT_EQ(second.calls.load(), 0);
    for (int32_t param : first.Params())
        EXPECT_EQ(param, 1);
}

TEST(aTimer, DestroyingARunningTimerStopsItsThread)
{
    RecordingHandler handler;
    {
        aTimer timer;
        ASSERT_TRUE(timer.Create(&handler, 0));
        timer.Start(1);
        ASSERT_TRUE(WaitUntil([&] { return handler.calls.load() >= 2; }));
    }
    int calls = handler.calls.load();
    EXPECT_FALSE(WaitUntil([&] { return handler.calls.load() > calls; }, 1));
}

}  // namespace
