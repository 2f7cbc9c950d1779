// ctest-labels: threaded
// The event task on its own: dispatch by event type, one at a time in the order posted, and an orderly
// stop that lets a running handler finish and frees what is still queued.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "CEventTask.h"
#include "FakeUnit.h"
#include "IInternalSystemEH.h"
#include "TestEvent.h"

namespace {

class RecordingHandler : public IInternalSystemEH {
public:
    void OnInternalInputChanged(CMsg* m) override { Record("input", m); }
    void OnInternalRealTimeInfo(CMsg* m) override { Record("realtime", m); }
    void OnInternalIncidenceInfo(CMsg* m) override { Record("incidence", m); }
    void OnInternalSummaryInfo(CMsg* m) override { Record("summary", m); }
    void OnInternalNotification(CMsg* m) override { Record("notification", m); }

    std::vector<std::pair<std::string, uint32_t>> Calls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // While blocked, every handler call waits until Release.
    void Block() { blocked_ = true; }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            blocked_ = false;
        }
        released_.notify_all();
    }
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::atomic<bool> sawCallInProgress{false};

private:
    void Record(const char* what, CMsg* m)
    {
        int now = ++running;
        if (now > maxRunning) maxRunning = now;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            calls_.emplace_back(what, m->GetId());
            sawCallInProgress = true;
            released_.wait_for(lock, std::chrono::seconds(10), [this] { return !blocked_; });
        }
        --running;
    }
    std::mutex mutex_;
    std::condition_variable released_;
    bool blocked_ = false;
    std::vector<std::pair<std::string, uint32_t>> calls_;
};

TEST(EventTaskTest, DispatchesEachEventTypeToItsHandlerInOrder)
{
    RecordingHandler handler;
    CEventTask task;
    ASSERT_TRUE(task.Initialize(&handler));
    const std::pair<uint16_t, const char*> table[] = {
        {0, "input"}, {1, "notification"}, {2, "summary"}, {3, "incidence"}, {4, "realtime"}};
    uint32_t id = 11;
    for (int round = 0; round < 3; ++round)
        for (const auto& row : table) task.PostMessage(new TestEvent(row.first, 1, id += 2));
    task.PostMessage(new TestEvent(192, 1, 999));  // not an event: freed, nobody called
    ASSERT_TRUE(fake::WaitFor([&] { return handler.Calls().size() == 15; }));
    std::vector<std::pair<std::string, uint32_t>> calls = handler.Calls();
    uint32_t expectedId = 11;
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].first, table[i % 5].second) << i;
        EXPECT_EQ(calls[i].second, expectedId += 2) << i;
    }
    EXPECT_EQ(handler.maxRunning.load(), 1);
    task.Terminate();
    EXPECT_EQ(handler.Calls().size(), 15u);
}

TEST(EventTaskTest, TerminateLetsTheRunningHandlerFinishAndFreesQueuedEvents)
{
    RecordingHandler handler;
    handler.Block();
    CEventTask task;
    ASSERT_TRUE(task.Initialize(&handler));
    for (uint32_t i = 0; i < 100; ++i) task.PostMessage(new TestEvent(1, 1, 1 + 2 * i, {5}));
    ASSERT_TRUE(fake::WaitFor([&] { return handler.sawCallInProgress.load(); }));
    // The running call is released only once termination has begun, however slowly this thread runs.
    std::atomic<bool> terminating{false};
    std::thread releaser([&] {
        fake::WaitFor([&] { return terminating.load(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        handler.Release();
    });
    terminating = true;
    task.Terminate();  // waits for the running call; the 99 queued events are freed (LeakSanitizer)
    releaser.join();
    EXPECT_EQ(handler.Calls().size(), 1u);
    EXPECT_EQ(handler.running.load(), 0);
}

TEST(EventTaskTest, TerminateWithoutStartOrTwiceIsHarmless)
{
    CEventTask never;
    never.Terminate();
    RecordingHandler handler;
    CEventTask task;
    ASSERT_TRUE(task.Initialize(&handler));
    task.Terminate();
    task.Terminate();
}

}  // namespace
