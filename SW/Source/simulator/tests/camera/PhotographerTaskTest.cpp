// The photographer task: its thread captures frames from the camera and hands each to the
// receiver of frames, in capture order, until it is terminated; a receiver that keeps every buffer
// stops the flow until frames are released on another thread; the start refuses an uninitialised
// camera. The receiver here is a fake that records what it gets.
// ctest-labels: threaded
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CCamera.h"
#include "CFrame.h"
#include "CPhotographerTask.h"
#include "CameraFixtures.h"
#include "DetectionFixtures.h"
#include "IPhotographerEH.h"
#include "SCameraBuffer.h"
#include "SFrameBuffer.h"
#include "aLog.h"
#include "platform/Clock.h"

namespace {

// Every line in order, current while it lives.
class OrderLog : public aLog {
public:
    OrderLog() : aLog("", 0, false, false) { SetLevel(LevelDebug); }
    void Write(int32_t, const char* text) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        lines_.push_back(text != nullptr ? text : "");
    }
    // Position of the first line holding text, -1 when none.
    int Find(const std::string& text) const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].find(text) != std::string::npos)
                return static_cast<int>(i);
        }
        return -1;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

struct Delivery {
    int32_t id;
    int64_t time;
    int32_t statusIndex;
    int64_t arrivedMs;  // real monotonic time
};

class FakeReceiver : public IPhotographerEH {
public:
    explicit FakeReceiver(CPhotographerTask*& task) : task_(task) {}

    void BufferComplete(CFrame* frame) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        SCameraBuffer* buffer = task_->GetCamera()->GetBuffer(frame->GetBuffer()->index);
        deliveries_.push_back({frame->GetId(), frame->GetTime(), buffer->frameStatusIndex, platform::MonotonicMs()});
        if (keep_) {
            frame->AddRef();
            kept_.push_back(frame);
        }
        changed_.notify_all();
    }

    // Waits up to timeout for at least count deliveries.
    bool WaitFor(size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, timeout, [&] { return deliveries_.size() >= count; });
    }
    std::vector<Delivery> Deliveries()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return deliveries_;
    }
    void SetKeep(bool keep)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        keep_ = keep;
    }
    // Releases up to count kept frames on the calling thread.
    void ReleaseKept(size_t count)
    {
        std::vector<CFrame*> released;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            while (!kept_.empty() && released.size() < count) {
                released.push_back(kept_.back());
                kept_.pop_back();
            }
        }
        for (CFrame* frame : released)
            frame->Release();
    }

private:
    CPhotographerTask*& task_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Delivery> deliveries_;
    bool keep_ = false;
    std::vector<CFrame*> kept_;
};

constexpr std::chrono::seconds kBound(10);

class PhotographerTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host_.LoadScenario(folder_.Path(), "0,CAR1,1,0\n1000,CAR1,1,25000\n"));
        task_ = new CPhotographerTask(&host_);
    }
    void TearDown() override
    {
        task_->Terminate();
        receiver_.ReleaseKept(SIZE_MAX);
        delete task_;
    }

    OrderLog log_;
    TempFolder folder_;
    FakeCameraHost host_{ICameraHost::kDunmarrowPXPlus, 4, SourceDataFolder()};
    CPhotographerTask* task_ = nullptr;
    FakeReceiver receiver_{task_};
};

TEST_F(PhotographerTaskTest, FramesReachTheReceiverInCaptureOrderUntilTerminated)
{
    ASSERT_TRUE(task_->Initialize(&receiver_, "Globals.ini"));
    ASSERT_TRUE(task_->Start());
    EXPECT_TRUE(task_->IsRunning());
    ASSERT_TRUE(receiver_.WaitFor(30, kBound));
    task_->Terminate();
    EXPECT_FALSE(task_->IsRunning());

    std::vector<Delivery> got = receiver_.Deliveries();
    ASSERT_GE(got.size(), 30u);
    const int32_t count = task_->GetCamera()->GetFrameStatusCount();
    ASSERT_EQ(count, 26);
    EXPECT_EQ(got[0].statusIndex, 0);
    for (size_t n = 1; n < got.size(); ++n) {
        EXPECT_EQ(got[n].statusIndex, (got[n - 1].statusIndex + 1) % count) << n;
        EXPECT_EQ(got[n].id, got[n - 1].id + 1) << n;
        // A car is always on the scene: 76 ms apart in their own time, except at status 0.
        if (got[n].statusIndex != 0) {
            EXPECT_EQ(got[n].time - got[n - 1].time, 76000) << n;
        }
    }
    // Never faster than one frame per period (ticks are whole milliseconds).
    EXPECT_GE(got.back().arrivedMs - got.front().arrivedMs, static_cast<int64_t>(got.size() - 1) * 75);
    EXPECT_EQ(task_->GetCamera()->GetLiveFrameCount(), 0) << "the task releases every frame it captured";

    const int initialized = log_.Find("CPhotographerTask.Initialize() end");
    const int start = log_.Find("CPhotographer Start");
    const int begin = log_.Find("CPhotographerTask: Body() begin");
    const int terminate = log_.Find("PhotographerTask: Terminate() begin");
    const int end = log_.Find("CPhotographerTask: Body() end");
    const int terminated = log_.Find("PhotographerTask: Terminate() end");
    EXPECT_GE(initialized, 0);
    EXPECT_LT(initialized, start);
    EXPECT_LT(start, begin);
    EXPECT_LT(begin, terminate);
    EXPECT_LT(terminate, end);
    EXPECT_LT(end, terminated);
}

TEST_F(PhotographerTaskTest, FramesHeldEverywhereStopTheFlowUntilOneIsReleased)
{
    receiver_.SetKeep(true);
    ASSERT_TRUE(task_->Initialize(&receiver_, ""));
    ASSERT_TRUE(task_->Start());
    const size_t all = CCamera::kBufferCount;
    ASSERT_TRUE(receiver_.WaitFor(all, std::chrono::seconds(30)));
    // With every buffer held the camera has nothing to paint into.
    EXPECT_FALSE(receiver_.WaitFor(all + 1, std::chrono::milliseconds(400)));
    EXPECT_EQ(task_->GetCamera()->GetLiveFrameCount(), CCamera::kBufferCount);
    // Released on this thread, the buffers go back to the photographer's captures.
    receiver_.ReleaseKept(3);
    ASSERT_TRUE(receiver_.WaitFor(all + 3, kBound));
    receiver_.SetKeep(false);
    receiver_.ReleaseKept(SIZE_MAX);
    ASSERT_TRUE(receiver_.WaitFor(all + 6, kBound)) << "capture goes on once the frames are gone";
    task_->Terminate();
    EXPECT_EQ(task_->GetCamera()->GetLiveFrameCount(), 0);
    std::vector<Delivery> got = receiver_.Deliveries();
    for (size_t n = 1; n < got.size(); ++n)
        EXPECT_EQ(got[n].statusIndex, (got[n - 1].statusIndex + 1) % 26) << "no status is skipped, " << n;
}

TEST_F(PhotographerTaskTest, AnUninitializedCameraDoesNotStart)
{
    FakeCameraHost missing(ICameraHost::kDunmarrowPX, 4, folder_.Path() + "/nowhere/");
    ASSERT_TRUE(missing.LoadScenario(folder_.Path(), "0,STATUS,1\n"));
    CPhotographerTask task(&missing);
    EXPECT_FALSE(task.Start()) << "no camera yet";
    EXPECT_FALSE(task.Initialize(&receiver_, ""));
    EXPECT_GE(log_.Find("Can't load '" + folder_.Path() + "/nowhere/Images/Road.bmp'"), 0);
    EXPECT_LT(log_.Find("CPhotographerTask.Initialize() end"), 0);
    EXPECT_FALSE(task.Start());
    EXPECT_GE(log_.Find("PhotographerTask: Start() refused, the camera is not initialized"), 0);
    EXPECT_FALSE(task.IsRunning());
    task.Terminate();
    EXPECT_TRUE(receiver_.Deliveries().empty());
}

TEST_F(PhotographerTaskTest, DeletingARunningTaskStopsItsThreadFirst)
{
    ASSERT_TRUE(task_->Initialize(&receiver_, ""));
    ASSERT_TRUE(task_->Start());
    ASSERT_TRUE(receiver_.WaitFor(3, kBound));
    delete task_;
    task_ = new CPhotographerTask(&host_);
    EXPECT_GE(log_.Find("CPhotographerTask: Body() end"), 0);
}

TEST_F(PhotographerTaskTest, WithoutAReceiverFramesAreStillReleased)
{
    ASSERT_TRUE(task_->Initialize(nullptr, ""));
    ASSERT_TRUE(task_->Start());
    // The camera's index moves on as frames are captured and dropped.
    const int64_t deadline = platform::MonotonicMs() + 10000;
    while (task_->GetCamera()->GetCurrentIndex() < 3 && platform::MonotonicMs() < deadline)
        std::this_thread::yield();
    EXPECT_GE(task_->GetCamera()->GetCurrentIndex(), 3);
    task_->Terminate();
    EXPECT_EQ(task_->GetCamera()->GetLiveFrameCount(), 0);
}

}  // namespace
