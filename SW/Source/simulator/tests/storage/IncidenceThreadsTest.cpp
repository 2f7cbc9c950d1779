// ctest-labels: threaded
// Red-light incidences made on the frame processor's thread and handled on another, as the
// incidence task handles them: their reserved frames go back from that thread, the process-wide
// budget holds meanwhile, and the receiver's thread switches incidence detection on and off.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "CIncidence.h"
#include "CRedLightDetector.h"
#include "CTrafficLightIO.h"
#include "DetectionFixtures.h"
#include "PathFixtures.h"

namespace {

typedef CPathDetector P;

const int64_t kStart = 1800000000LL * 1000000;

// Queues the incidences handed to it for a consumer thread, taking a reference as the task does.
class QueueHost : public FakeDetectorHost {
public:
    bool EnqueueIncidence(CIncidence* incidence) override
    {
        incidence->AddRef();
        std::lock_guard<std::mutex> lock(mutex_);
        ++enqueued_;
        queue_.push_back(incidence);
        wake_.notify_one();
        return true;
    }
    // The next incidence, or null when none came within a while.
    CIncidence* Take()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return !queue_.empty(); });
        if (queue_.empty())
            return nullptr;
        CIncidence* incidence = queue_.front();
        queue_.pop_front();
        return incidence;
    }

    int32_t Enqueued()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return enqueued_;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<CIncidence*> queue_;
    int32_t enqueued_ = 0;
};

}  // namespace

TEST(IncidenceThreads, PicturesReservedOnTheFrameThreadGoBackFromTheTaskThread)
{
    TestClock clock(kStart);
    MemoryLog log(aLog::LevelError);
    ASSERT_EQ(CFrame::GetReservedCount(), 0);
    CRedLightDetector::ResetRunning();
    QueueHost host;
    CTrafficLightIO* light = new CTrafficLightIO();
    light->Initialize(&host);
    CRedLightDetector* detector = new CRedLightDetector();
    CRedLightDetector::SetTrafficLight(light, detector);
    const std::vector<uint8_t> record = RedLightRecord();
    ASSERT_TRUE(detector->Initialize(&host, record.data(), record.size(), kDefaultReserved1, false));
    detector->GetL1().SetEnginePosition(0);
    detector->GetL2().SetEnginePosition(1);

    std::atomic<bool> framesDone(false);
    std::atomic<int32_t> mostReserved(0);
    std::thread frames([&] {
        host.inputs[0] = true;  // red from the first frame; only this thread reads the input
        Road road(detector, kStart);
        // At least 400 vehicles, and on until some crossed while the receiver had detection on: on a loaded
        // machine the receiver's thread may not run at all during the first ones.
        for (int32_t vehicle = 0; vehicle < 400 || (host.Enqueued() < 5 && vehicle < 200000); ++vehicle) {
            road.FeedInput(P::DT_NONE);
            for (int32_t i = 0; i < 7; ++i)
                road.FeedInput(P::DT_L1);
            for (int32_t input : {P::DT_L1_L2, P::DT_L2, P::DT_NONE, P::DT_NONE})
                road.FeedInput(input);
            const int32_t reserved = CFrame::GetReservedCount();
            if (reserved > mostReserved.load())
                mostReserved.store(reserved);
        }
        framesDone.store(true);
    });
    std::thread receiver([&] {
        bool on = false;
        while (!framesDone.load()) {
            detector->SetTaskFlags(false, on, false, true, false);
            on = !on;
            std::this_thread::yield();
        }
        detector->SetTaskFlags(false, true, false, true, false);
    });
    int32_t handled = 0;
    int32_t complete = 0;
    std::thread task([&] {
        while (true) {
            CIncidence* incidence = host.Take();
            if (incidence == nullptr) {
                if (framesDone.load())
                    break;
                continue;
            }
            ++handled;
            if (incidence->GetFramesCount() == 3 && incidence->GetFrameTime(0) < incidence->GetFrameTime(1) &&
                incidence->GetFrameTime(1) < incidence->GetFrameTime(2))
                ++complete;
            incidence->ReleaseImages();
            incidence->Release();
        }
    });
    frames.join();
    receiver.join();
    task.join();
    // What came after the task's last look is handled here.
    for (CIncidence* incidence = host.Take(); incidence != nullptr; incidence = host.Take()) {
        ++handled;
        if (incidence->GetFramesCount() == 3)
            ++complete;
        incidence->Release();
    }
    EXPECT_GT(handled, 0);
    EXPECT_EQ(complete, handled);
    EXPECT_LE(mostReserved.load(), CFrame::kMaxReservedFrames);
    detector->Release();
    light->Release();
    CRedLightDetector::ResetRunning();
    EXPECT_EQ(CFrame::GetReservedCount(), 0);
}
