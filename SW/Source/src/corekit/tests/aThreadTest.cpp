// ctest-labels: threaded
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "WaitUntil.h"

#include "aCondition.h"
#include "aThread.h"

namespace {

// Runs Start on a helper thread so that a starter that hangs fails the test instead of the run.
bool StartWithin10s(aThread& thread, bool waitForStart, int32_t level, bool detached, bool& result)
{
    std::atomic<bool> done{false};
    std::atomic<bool> started{false};
    std::thread starter([&] {
        started = thread.Start(waitForStart, level, detached);
        done = true;
    });
    if (!WaitUntil([&] { return done.load(); })) {
        starter.detach();
        return false;
    }
    // Only on this path is result written. After a false return it keeps the caller's value, so
    // the return value has to be asserted first.
    starter.join();
    result = started.load();
    return true;
}

// A task whose body reports a chosen start result, then sleeps until it is terminated.
class ReportingTask : public aThread {
public:
    // Nothing keeps the body running without a report, while ReturnAtOnce ends it without one. A
    // waiting starter has to cope with both.
    enum class Report { Ok, Failed, Nothing, ReturnAtOnce, Throw };
    explicit ReportingTask(Report report) : report_(report) {}
    // The thread has to end while report_, wake_ and this class's Unblock still exist. By the time
    // the base destructor runs they are gone, and the body would be using destroyed members.
    ~ReportingTask() override { Terminate(); }

    std::atomic<int> unblocks{0};
    // Set on the paths where the body returns normally; after Throw it stays false.
    std::atomic<bool> bodyEnded{false};
    std::atomic<bool> bodyRunning{false};

protected:
    void Unblock() override
    {
        ++unblocks;
        wake_.Set();
    }
    void Body() override
    {
        bodyRunning = true;
        switch (report_) {
        case Report::Ok:
            NotifyStarted(true);
            break;
        case Report::Failed:
            NotifyStarted(false);
            break;
        case Report::Nothing:
            break;
        case Report::ReturnAtOnce:
            bodyEnded = true;
            return;
        case Report::Throw:
            throw std::runtime_error("set-up failed");
        }
        // The flag is tested again after each wake, so a wake-up alone does not end the body.
        // Wait(-1) has no timeout, which makes Unblock the only way out of the sleep.
        while (!IsTerminating())
            wake_.Wait(-1);
        bodyEnded = true;
    }

private:
    Report report_;
    aCondition wake_;
};

TEST(aThread, WaitingStartReturnsWhatTheBodyReported)
{
    struct Case {
        ReportingTask::Report report;
        bool expected;
    };
    const Case cases[] = {
        {ReportingTask::Report::Ok, true},
        {ReportingTask::Report::Failed, false},
        {ReportingTask::Report::ReturnAtOnce, false},  // returned without reporting
        {ReportingTask::Report::Throw, false},         // the guard caught it before a report
    };
    for (const Case& c : cases) {
        ReportingTask task(c.report);
        // Starts as the opposite of the expected answer, so a result that was never written cannot
        // pass.
        bool result = !c.expected;
        ASSERT_TRUE(StartWithin10s(task, true, 0, false, result)) << "starter hangs, case " << static_cast<int>(c.report);
        EXPECT_EQ(result, c.expected) << static_cast<int>(c.report);
        task.Terminate();
        EXPECT_TRUE(task.IsTerminating());
        EXPECT_FALSE(task.IsRunning());
    }
}

// A false result from Start does not mean that no thread exists. The body reported failure and
// went on to its wait, so the owner still has to call Terminate to end and join it.
TEST(aThread, FailedStartLeavesTheThreadRunningUntilTerminate)
{
    ReportingTask task(ReportingTask::Report::Failed);
    EXPECT_FALSE(task.Start(true, 0, false));
    EXPECT_TRUE(task.IsRunning());
    EXPECT_FALSE(task.bodyEnded.load());
    task.Terminate();
    EXPECT_TRUE(task.bodyEnded.load());
    EXPECT_EQ(task.unblocks.load(), 1);
}

TEST(aThread, StartWithoutWaitingReturnsTrueAtOnce)
{
    ReportingTask task(ReportingTask::Report::Nothing);
    // This body never reports, so true says only that the thread was launched, not that its set-up
    // worked.
    EXPECT_TRUE(task.Start(false, 0, false));
    ASSERT_TRUE(WaitUntil([&] { return task.bodyRunning.load(); }));
    task.Terminate();
    EXPECT_TRUE(task.bodyEnded.load());
}

TEST(aThread, TerminateReleasesAStarterStillInTheHandshake)
{
    ReportingTask task(ReportingTask::Report::Nothing);
    // -1 means that Start has not returned yet; 0 and 1 are its answers.
    std::atomic<int> result{-1};
    std::thread starter([&] { result = task.Start(true, 0, false) ? 1 : 0; });
    // Once the body runs, the starter is inside Start with no report to come, so only Terminate
    // can release it.
    ASSERT_TRUE(WaitUntil([&] { return task.bodyRunning.load(); }));
    EXPECT_EQ(result.load(), -1);
    task.Terminate();
    ASSERT_TRUE(WaitUntil([&] { return result.load() != -1; }));
    starter.join();
    EXPECT_EQ(result.load(), 0);  // the body never reported its start
    EXPECT_TRUE(task.bodyEnded.load());
}

TEST(aThread, SecondStartWhileRunningIsRefusedAndRestartAfterTerminateWorks)
{
    ReportingTask task(ReportingTask::Report::Ok);
    EXPECT_TRUE(task.Start(true, 0, false));
    EXPECT_FALSE(task.Start(true, 0, false));
    task.Terminate();
    // The first run left this true. Clearing it makes the last check speak for the second run.
    task.bodyEnded = false;
    EXPECT_TRUE(task.Start(true, 0, false));
    // Restarting has to clear the flag, or the new body would leave its loop straight away.
    EXPECT_FALSE(task.IsTerminating());
    task.Terminate();
    EXPECT_TRUE(task.bodyEnded.load());
}

TEST(aThread, TerminateOfANeverStartedThreadReturnsAtOnce)
{
    ReportingTask task(ReportingTask::Report::Ok);
    task.Terminate();
    EXPECT_TRUE(task.IsTerminating());
    // The hook is called even though no thread was ever started, so an Unblock override has to
    // work without a running body.
    EXPECT_EQ(task.unblocks.load(), 1);
    task.Terminate();
}

// A body that decides to stop itself: Terminate on its own thread must not wait for its own end.
class SelfStoppingTask : public aThread {
public:
    std::atomic<bool> returnedFromTerminate{false};
    std::atomic<int> unblocks{0};

protected:
    void Unblock() override { ++unblocks; }
    void Body() override
    {
        NotifyStarted(true);
        // A thread that joined itself would wait forever, so this call must set the flag and
        // return.
        Terminate();
        // Becomes true only if Terminate came back and the flag is set, so one wait covers both.
        returnedFromTerminate = IsTerminating();
    }
};

TEST(aThread, TerminateFromItsOwnThreadDoesNotWaitForItself)
{
    SelfStoppingTask task;
    ASSERT_TRUE(task.Start(true, 0, false));
    ASSERT_TRUE(WaitUntil([&] { return task.returnedFromTerminate.load(); }));
    EXPECT_EQ(task.unblocks.load(), 1);
    // The owner's Terminate still joins the thread.
    task.Terminate();
    EXPECT_FALSE(task.IsRunning());
}

// A body that stops itself and then still has work to finish when the owner stops it.
class SelfStoppingWorker : public aThread {
public:
    std::atomic<bool> stoppedItself{false};
    std::atomic<bool> bodyEnded{false};

protected:
    void Unblock() override { ownerStops_.Set(); }
    void Body() override
    {
        NotifyStarted(true);
        Terminate();
        // Its own Terminate released nothing; wait for the owner's.
        ownerStops_.Reset();
        // Published only after the Reset. The other way round, the owner could call Set in
        // between, the Reset would wipe it out, and the Wait below would never end.
        stoppedItself = true;
        ownerStops_.Wait(-1);
        // Work after the wake: the owner's Terminate must not return before it is done.
        aSleep(50);
        bodyEnded = true;
    }

private:
    aCondition ownerStops_;
};

TEST(aThread, OwnersTerminateAfterASelfTerminateWaitsForTheBodyToEnd)
{
    SelfStoppingWorker task;
    ASSERT_TRUE(task.Start(true, 0, false));
    ASSERT_TRUE(WaitUntil([&] { return task.stoppedItself.load(); }));
    EXPECT_TRUE(task.IsTerminating());
    // The flag is already set at this point. A Terminate that took it as a sign that all was done
    // would return during the body's last 50 ms, and bodyEnded would still be false.
    task.Terminate();
    EXPECT_TRUE(task.bodyEnded.load());
    EXPECT_FALSE(task.IsRunning());
}

// A detached thread is not waited for: Terminate returns while its body still runs.
class DetachedWorker : public aThread {
public:
    // Both objects belong to the test and are held by reference, so they must outlive the detached
    // thread, which nobody joins.
    DetachedWorker(aCondition& release, std::atomic<int>& ended) : release_(release), ended_(ended) {}

protected:
    void Body() override
    {
        NotifyStarted(true);
        release_.Wait(-1);
        ++ended_;
    }

private:
    aCondition& release_;
    std::atomic<int>& ended_;
};

TEST(aThread, TerminateOfADetachedThreadDoesNotWaitForIt)
{
    aCondition release;
    std::atomic<int> ended{0};
    auto* task = new DetachedWorker(release, ended);
    ASSERT_TRUE(task->Start(true, 0, true));
    EXPECT_TRUE(task->IsDetached());
    std::atomic<bool> returned{false};
    std::thread stopper([&] {
        task->Terminate();
        returned = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return returned.load(); }));
    // The body is still held at release, so a count of 0 shows that Terminate returned without
    // waiting for its end.
    EXPECT_EQ(ended.load(), 0);
    stopper.join();
    release.Set();
    ASSERT_TRUE(WaitUntil([&] { return ended.load() == 1; }));
    // The body touches nothing of its object after it ends its work; the object may go now.
    delete task;
}

// A detached body that deletes its own object (the address build catches any later touch).
class SelfDeletingTask : public aThread {
public:
    SelfDeletingTask(std::atomic<int>& deleted, bool report) : deleted_(deleted), report_(report) {}
    ~SelfDeletingTask() override { ++deleted_; }

protected:
    void Body() override
    {
        // The report has to come before the delete, since NotifyStarted uses the object. Nothing
        // in the body may touch a member afterwards.
        if (report_)
            NotifyStarted(true);
        delete this;
    }

private:
    std::atomic<int>& deleted_;
    bool report_;
};

TEST(aThread, DetachedBodyMayDeleteItsOwnObject)
{
    std::atomic<int> deleted{0};
    for (int i = 0; i < 50; ++i) {
        // No pointer is kept because the object may be gone before Start returns. Start must
        // therefore not use its members once the body is free to run. Two objects in each of 50
        // rounds make the 100 deletions awaited below.
        EXPECT_TRUE((new SelfDeletingTask(deleted, false))->Start(false, 0, true));
        EXPECT_TRUE((new SelfDeletingTask(deleted, true))->Start(true, 0, true));
    }
    EXPECT_TRUE(WaitUntil([&] { return deleted.load() == 100; }));
}

// The 21 levels from -10 to 10 form groups of three centred on -9, -6, -3, 0, 3, 6 and 9, and
// lower levels are more urgent. Level 1 is still Normal, while 2 to 4 are BelowNormal. Anything
// outside is refused, and its band is then not checked.
TEST(aThread, PriorityLevelsMapToSevenBandsOfThree)
{
    using P = platform::ThreadPriority;
    struct Case {
        int32_t level;
        bool valid;
        P band;
    };
    const Case cases[] = {
        {-11, false, P::Normal},    {-10, true, P::TimeCritical}, {-8, true, P::TimeCritical},
        {-7, true, P::Highest},     {-5, true, P::Highest},       {-4, true, P::AboveNormal},
        {-2, true, P::AboveNormal}, {-1, true, P::Normal},        {0, true, P::Normal},
        {1, true, P::Normal},       {2, true, P::BelowNormal},    {4, true, P::BelowNormal},
        {5, true, P::Lowest},       {7, true, P::Lowest},         {8, true, P::Idle},
        {10, true, P::Idle},        {11, false, P::Normal},
    };
    for (const Case& c : cases) {
        P band = P::Normal;
        EXPECT_EQ(aThread::PriorityBand(c.level, band), c.valid) << c.level;
        if (c.valid) {
            EXPECT_EQ(band, c.band) << c.level;
        }
    }
    EXPECT_FALSE(aThread::SetPriority(11));
    EXPECT_FALSE(aThread::SetPriority(-11));
}

// Reads back the scheduling value that the new thread got.
class PriorityProbe : public aThread {
public:
    std::atomic<int32_t> seen{-100};

protected:
    void Body() override
    {
        // Read before the report, so a waiting Start returns with the value in place. It also
        // means the priority must already be applied when the body begins.
        seen = platform::CurrentThreadSchedulingValue();
        NotifyStarted(true);
    }
};

TEST(aThread, StartAppliesTheLoweringBandsToTheNewThread)
{
    // The test thread's own value is the reference: a smaller value is more urgent, so bands below
    // it are skipped and equal or larger ones must be applied exactly.
    int32_t base = platform::CurrentThreadSchedulingValue();
    const int32_t levels[] = {0, 2, 5, 8, 10};
    for (int32_t level : levels) {
        platform::ThreadPriority band = platform::ThreadPriority::Normal;
        ASSERT_TRUE(aThread::PriorityBand(level, band));
        int32_t wanted = platform::PrioritySchedulingValue(band);
        if (wanted < base)
            continue;  // raising needs a privilege; refusals are ignored
        PriorityProbe probe;
        ASSERT_TRUE(probe.Start(true, level, false));
        probe.Terminate();
        EXPECT_EQ(probe.seen.load(), wanted) << "level " << level;
    }
}

}  // namespace
