// ctest-labels: threaded
// The frame processor task: frames queued by the photographer (at most 11 pending, the rest
// dropped), each kept as the latest frame and, unless the scenario is paused, run through the
// engine, the optical traffic lights and every detector in collection order; a zoom request
// blinding the results; the pending and latest frames released at the stop with every buffer back
// at its owner. Frames are real frames over buffers of a counting owner; detectors are fakes that
// record what they see.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CCamera.h"
#include "CCollection.h"
#include "CDunmarEngineProxy.h"
#include "CFrame.h"
#include "CFrameProcessorTask.h"
#include "CLogicalDetector.h"
#include "CPhotographerTask.h"
#include "CSimu.h"
#include "CTrafficLightOptical.h"
#include "DSP.h"
#include "DetectionFixtures.h"
#include "EngineFixtures.h"
#include "IFrameBufferOwner.h"
#include "IFrameProcessorHost.h"
#include "SCameraBuffer.h"
#include "SFrameBuffer.h"

namespace {

// Only a limit for failing runs: the waits that use it return as soon as their condition holds.
const std::chrono::seconds kWait(10);

// A car crossing from 0 to 3 s, a truck from 3 to 9 s, red from 5 to 10 s.
const char kScenario[] =
    "0,CAR1,1,-3000\n"
    "3000,CAR1,1,28000\n"
    "0,TRUCK2,2,32000\n"
    "2000,TRAFFICLIGHT,RED\n"
    "4000,TRUCK2,2,-9000\n"
    "1000,TRAFFICLIGHT,GREEN\n";

// The task's engine and the reference engine are both set up from this one configuration, which is
// what lets their results be compared byte for byte.
SEngineConfig TwoLoopsAndALight()
{
    SEngineConfig config = ConfigOf({RectangleLoop(450, 150, 580, 220), RectangleLoop(450, 300, 580, 360)});
    config.lightCount = 1;
    config.lights[0].lampCount = 1;
    config.lights[0].lamps[0] = SEngineLamp{1, 620, 38, 12};
    return config;
}

// Waits up to kWait for the predicate, looking again every millisecond.
template <class Predicate>
bool WaitUntil(Predicate predicate)
{
    // The steady clock is not moved by changes of the system time, so the limit stays a true
    // duration.
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Owns the buffer records of the test's frames and counts those handed back.
class CountingOwner : public IFrameBufferOwner {
public:
    // Runs on whichever thread drops the last reference, the frame processor's or the test's,
    // hence the lock. The record was allocated in MakeFrame and ends here.
    void ReleaseBuffer(SFrameBuffer* buffer) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        returned_.push_back(buffer->index);
        delete buffer;
    }
    // A new frame (one reference, the caller's) over a new record of that camera buffer.
    CFrame* MakeFrame(int32_t bufferIndex)
    {
        SFrameBuffer* buffer = new SFrameBuffer();
        buffer->index = bufferIndex;
        std::lock_guard<std::mutex> hold(mutex_);
        ++made_;
        // The first argument grows by 76000 with each frame: the first gets the base plus 76000,
        // the third the base plus 228000. The frame is built with the mutex held, so its
        // constructor must not hand the buffer back, as the mutex is not recursive.
        return new CFrame(1800000000LL * 1000000 + made_ * 76000, this, buffer);
    }
    // Zero means every buffer came home; a frame still queued, kept as the latest or held by a
    // caller counts as one.
    int32_t Outstanding()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return made_ - static_cast<int32_t>(returned_.size());
    }

private:
    std::mutex mutex_;
    int32_t made_ = 0;
    std::vector<int32_t> returned_;
};

// Holds copies rather than the frame itself, so entries stay valid after the frame and its buffer
// are released.
struct Seen {
    int32_t frameId;
    std::string detector;
    SEngineResult result;
    int32_t lightColour;      // the watched light's colour when the detector ran, -1 without one
    int32_t lightChangeFrame;
};

// Everything the fake detectors saw, in order, and a gate that can hold the frame processor
// inside a frame handler.
class Journal {
public:
    // The entry is published before the gate is tested, so a test can wait for it and then know
    // that the calling thread is held inside that frame. The wait gives up the mutex, which leaves
    // the other methods usable meanwhile; with the gate open it falls straight through.
    void Record(const Seen& seen)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        seen_.push_back(seen);
        changed_.notify_all();
        changed_.wait(hold, [this] { return !closed_; });
    }
    // Waits for at least that many entries and returns false after kWait. More may have arrived by
    // then, so a test that needs an exact number checks Entries() too.
    bool WaitForCount(size_t count)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, kWait, [&] { return seen_.size() >= count; });
    }
    // Takes effect at the next Record; a thread already past the gate is not called back. Nobody
    // waits for the gate to close, so no notification is needed.
    void Close()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        closed_ = true;
    }
    void Open()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        closed_ = false;
        // Threads held in Record and tests in WaitForCount share this one condition variable, so
        // everyone is woken and each looks at its own condition again.
        changed_.notify_all();
    }
    // Returns a copy, so a test can walk the entries without the lock while the frame processor
    // may still be adding more.
    std::vector<Seen> Entries()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
    bool closed_ = false;
};

class FakeDetector : public CLogicalDetector {
public:
    // The journal and the light are only borrowed and have to outlive the detector's last frame.
    FakeDetector(int32_t key, const char* name, Journal& journal, CTrafficLight* light = nullptr)
        : key_(key), tag_(name), journal_(journal), light_(light)
    {
    }
    int32_t GetId() const override { return key_; }
    void InitializeSummary(CSummary*) override {}
    CRealTimeInfo* CreateRTInfo(CDetectorEvent*, int64_t) override { return nullptr; }
    void HandleFrame(const CFrame& frame) override
    {
        // Recording comes before the hook, so a frame whose hook throws is still in the journal,
        // and a closed gate holds the thread before the hook runs. The light is read here, on the
        // frame processor's thread, to catch its state at that very moment.
        journal_.Record({frame.GetId(), tag_, frame.GetEngineResult(), light_ != nullptr ? light_->GetColour() : -1,
                         light_ != nullptr ? light_->GetLastChangeFrame() : -1});
        if (onFrame)
            onFrame(frame);
    }

    std::function<void(const CFrame&)> onFrame;  // set before the task starts

private:
    int32_t key_;
    std::string tag_;
    Journal& journal_;
    CTrafficLight* light_;
};

class FakeUnit : public IFrameProcessorHost {
public:
    ~FakeUnit() override
    {
        // Detectors go before the lights because they hold plain pointers to them.
        RemoveAll(detectors);
        RemoveAll(lights);
    }
    bool IsTerminating() const override { return terminating.load(); }
    CSimu* GetSimu() override { return simu; }
    DSP* GetEngine() override { return engine; }
    CCamera* GetCamera() override { return nullptr; }
    CCollection* GetTrafficLights() override { return &lights; }
    CCollection* GetDetectors() override { return &detectors; }

    // Atomic because a test sets it while the task's thread is already running.
    std::atomic<bool> terminating{false};
    // Borrowed, like the engine below: the fixture owns both and sets them before the task starts.
    CSimu* simu = nullptr;
    DSP* engine = nullptr;
    CCollection lights;
    CCollection detectors;

private:
    static void RemoveAll(CCollection& collection)
    {
        // The first item is fetched afresh on each pass, since removing one changes the
        // collection.
        while (ICollectionItem* item = collection.First()) {
            // This extra reference keeps the item alive across Remove, whatever happens there to
            // the collection's own reference, and the Release below gives it up.
            item->AddRef();
            collection.Remove(item);
            item->Release();
        }
    }
};

// The scenario, the engine over four camera buffers showing chosen frame statuses, and a unit
// with one optical light (StaticId 1) and two detectors.
class FrameProcessorTest : public ::testing::Test {
protected:
    // The buffer index of a frame therefore picks its moment of the scenario. Cycling through
    // buffers 0 to 3 gives results that differ, so a result copied from the wrong buffer can be
    // noticed.
    static constexpr int32_t kStatuses[FakeEngineHost::kBuffers] = {0, 20, 70, 100};

    void SetUp() override
    {
        ASSERT_TRUE(engineHost.LoadScenario(folder.Path(), kScenario));
        // Every buffer gets its picture before the task starts; the frames made later only refer
        // to one by index.
        for (int32_t buffer = 0; buffer < FakeEngineHost::kBuffers; ++buffer)
            engineHost.Show(buffer, kStatuses[buffer]);
        ASSERT_TRUE(engine.Initialize(0));
        ASSERT_TRUE(proxy.Initialize(&engine, TwoLoopsAndALight()));
        unit.simu = &engineHost.Simu();
        unit.engine = &engine;

        light = new CTrafficLightOptical();
        uint8_t record[40] = {};
        record[0] = 9;
        ASSERT_TRUE(light->Initialize(&detectorHost, record, sizeof(record), 1));
        unit.lights.Append(light);
        // The ids fall from 5 to 3 while the append order rises, so a walk sorted by id would
        // report "second" before "first" and fail the order test.
        unit.detectors.Append(new FakeDetector(5, "first", journal, light));
        unit.detectors.Append(new FakeDetector(3, "second", journal, light));
    }

    // The engine result a second engine of the same configuration computes for the buffer.
    SEngineResult Expected(int32_t bufferIndex)
    {
        // The reference engine is set up at the first call, so tests that never compare results do
        // not pay for it. It is separate from the task's engine, which the other thread may be
        // using.
        if (!referenceReady) {
            // EXPECT rather than ASSERT, because a fatal assertion returns without a value and
            // this function has to return a result.
            EXPECT_TRUE(reference.Initialize(0));
            EXPECT_TRUE(referenceProxy.Initialize(&reference, TwoLoopsAndALight()));
            referenceReady = true;
        }
        SEngineResult result;
        EXPECT_TRUE(reference.ProcessFrame(bufferIndex, result));
        return result;
    }

    // Hands the frame over as the photographer does and releases the caller's reference.
    void Hand(CFrame* frame)
    {
        // If the task queued the frame it has its own reference, and the release below leaves the
        // frame alive. If the task refused it, that release is the last one and returns the buffer
        // at once. Either way the pointer must not be used after Hand unless the test took a
        // reference of its own, which is why ids are read beforehand.
        task.BufferComplete(frame);
        frame->Release();
    }

    TempFolder folder;
    MemoryLog log{aLog::LevelVerbose};
    FakeEngineHost engineHost;
    DSP engine{&engineHost};
    CDunmarEngineProxy proxy;
    DSP reference{&engineHost};
    CDunmarEngineProxy referenceProxy;
    bool referenceReady = false;
    FakeDetectorHost detectorHost;
    CountingOwner owner;
    FakeUnit unit;
    CTrafficLightOptical* light = nullptr;  // held by the unit's collection
    Journal journal;
    // Declared last and so destroyed first: should a test leave early on a failed assertion, the
    // task goes before the unit, the journal and the owner that its thread works with.
    CFrameProcessorTask task;
};

// Up to C++14 a static constexpr array that is indexed at run time needs this definition outside
// the class; from C++17 on it is redundant.
constexpr int32_t FrameProcessorTest::kStatuses[];

// The result words that belong to the frame: the flag, the loop results and the colours.
std::string ResultBytes(const SEngineResult& result)
{
    // Whatever lies ahead of flag is cut off and the rest is compared as raw bytes, so a field
    // added after flag joins the comparison by itself.
    const char* bytes = reinterpret_cast<const char*>(&result);
    return std::string(bytes + offsetof(SEngineResult, flag), sizeof(result) - offsetof(SEngineResult, flag));
}

TEST_F(FrameProcessorTest, EachFrameRunsTheEngineThenTheLightsThenEveryDetectorInOrder)
{
    ASSERT_TRUE(task.Start(&unit));
    EXPECT_TRUE(log.Contains("FrameProcessorTask: Body() begin"));
    // Two rounds over the four buffers. Eight also stays below the limit of 11 pending frames, so
    // none is dropped even if the thread has not taken a single one while they are being handed
    // over.
    const int32_t frames = 8;
    std::vector<int32_t> ids;
    std::vector<int32_t> buffers;
    for (int32_t i = 0; i < frames; ++i) {
        const int32_t buffer = i % FakeEngineHost::kBuffers;
        CFrame* frame = owner.MakeFrame(buffer);
        ids.push_back(frame->GetId());
        buffers.push_back(buffer);
        Hand(frame);
    }
    // Two detectors see each of the 8 frames, which makes 16 entries.
    ASSERT_TRUE(journal.WaitForCount(2 * frames));
    std::vector<Seen> seen = journal.Entries();
    ASSERT_EQ(seen.size(), static_cast<size_t>(2 * frames));
    bool sawRed = false;
    bool sawOccupied = false;
    for (int32_t i = 0; i < frames; ++i) {
        // Collection order (first appended first), one frame after the other.
        const Seen& first = seen[2 * i];
        // Each frame owns two neighbouring entries: frame 3, for example, has entries 6 and 7.
        const Seen& second = seen[2 * i + 1];
        EXPECT_EQ(first.detector, "first");
        EXPECT_EQ(second.detector, "second");
        EXPECT_EQ(first.frameId, ids[i]);
        EXPECT_EQ(second.frameId, ids[i]);
        const SEngineResult expected = Expected(buffers[i]);
        EXPECT_EQ(ResultBytes(first.result), ResultBytes(expected)) << "frame " << i;
        EXPECT_EQ(first.result.flag, 1) << "frame " << i;
        // The light already shows this frame's colour when the detectors run.
        EXPECT_EQ(first.lightColour, expected.lightColour[0]) << "frame " << i;
        // These two flags keep the comparison meaningful: with no red and no occupied loop
        // anywhere, equal results would prove little.
        sawRed = sawRed || first.lightColour == CTrafficLight::kColourRed;
        for (const SEngineLoopResult& loop : first.result.loops)
            sawOccupied = sawOccupied || loop.occupied == 1;
    }
    EXPECT_TRUE(sawRed) << "the scenario's red never reached the light";
    EXPECT_TRUE(sawOccupied) << "no frame had an occupied loop";
    EXPECT_EQ(CFrame::GetEngineFlag(), 1);

    // The call hands out a reference that the caller must release; left out, the buffer would
    // still be outstanding at the end. Asking right after the last entry works only because the
    // frame becomes the latest before its detectors run.
    CFrame* latest = task.GetLastFrame();
    ASSERT_NE(latest, nullptr);
    EXPECT_EQ(latest->GetId(), ids.back());
    latest->Release();
    // The task holds the latest frame until it stops, so the buffers can be counted as complete
    // only afterwards.
    task.Terminate();
    EXPECT_EQ(owner.Outstanding(), 0);
    EXPECT_TRUE(log.Contains("FrameProcessorTask: Body() end"));
    EXPECT_TRUE(log.Contains("FrameProcessorTask: Terminate() end"));
}

TEST_F(FrameProcessorTest, PausedScenarioRefreshesTheLatestFrameButFeedsNothing)
{
    ASSERT_TRUE(task.Start(&unit));
    EXPECT_EQ(task.GetLastFrame(), nullptr);
    // Set before any frame is handed over, so that none can get through to the engine first.
    engineHost.Simu().SetPause(true);
    std::vector<CFrame*> paused;
    for (int32_t i = 0; i < 3; ++i) {
        CFrame* frame = owner.MakeFrame(i);
        frame->AddRef();  // the test's own look at the frame afterwards
        paused.push_back(frame);
        Hand(frame);
    }
    const int32_t newest = paused.back()->GetId();
    // Paused frames leave no entry in the journal to wait for, so the latest frame is polled.
    // Frames are taken in order, so once the newest has arrived the two before it have been
    // through as well.
    ASSERT_TRUE(WaitUntil([&] {
        CFrame* latest = task.GetLastFrame();
        const bool done = latest != nullptr && latest->GetId() == newest;
        // Each successful poll brings a reference, which has to be dropped even when the frame is
        // not the one awaited.
        if (latest != nullptr)
            latest->Release();
        return done;
    }));
    EXPECT_TRUE(journal.Entries().empty());
    for (CFrame* frame : paused) {
        // The flag is 1 after an engine run, as the other tests check, so 0 shows that the engine
        // never filled this frame.
        EXPECT_EQ(frame->GetEngineResult().flag, 0) << "a paused frame went through the engine";
        frame->Release();
    }

    engineHost.Simu().SetPause(false);
    CFrame* resumed = owner.MakeFrame(1);
    const int32_t resumedId = resumed->GetId();
    Hand(resumed);
    // One entry from each detector for the single resumed frame.
    ASSERT_TRUE(journal.WaitForCount(2));
    std::vector<Seen> seen = journal.Entries();
    EXPECT_EQ(seen[0].frameId, resumedId);
    EXPECT_EQ(seen[0].result.flag, 1);
    task.Terminate();
    EXPECT_EQ(owner.Outstanding(), 0);
}

TEST_F(FrameProcessorTest, FrameFindingElevenPendingIsDroppedAndItsBufferReturnsAtOnce)
{
    ASSERT_TRUE(task.Start(&unit));
    journal.Close();  // the first detector holds the thread inside the first frame
    Hand(owner.MakeFrame(0));
    // From here on the first frame is off the queue and the thread cannot take another, so the
    // count below rises exactly by what is handed over.
    ASSERT_TRUE(journal.WaitForCount(1));

    std::vector<int32_t> queued;
    for (int32_t i = 0; i < CFrameProcessorTask::kMaxPendingFrames; ++i) {
        CFrame* frame = owner.MakeFrame(i % FakeEngineHost::kBuffers);
        queued.push_back(frame->GetId());
        Hand(frame);
    }
    EXPECT_EQ(task.GetPendingCount(), CFrameProcessorTask::kMaxPendingFrames);
    // Twelve at this point: the frame held in the detector and the 11 in the queue.
    const int32_t beforeDrop = owner.Outstanding();

    CFrame* dropped = owner.MakeFrame(2);
    const int32_t droppedId = dropped->GetId();
    Hand(dropped);
    EXPECT_EQ(task.GetPendingCount(), CFrameProcessorTask::kMaxPendingFrames);
    // Thirteen frames made and one returned gives 12 again, so the refused frame was released by
    // Hand and not kept anywhere.
    EXPECT_EQ(owner.Outstanding(), beforeDrop) << "the dropped frame kept its buffer";
    EXPECT_TRUE(log.Contains("FrameProcessorTask: BufferComplete(11, max 11) Free frame " + std::to_string(droppedId)))
        << "no drop line";

    journal.Open();
    // The frame in the detector plus the 11 queued ones, seen by two detectors each: 24 entries.
    ASSERT_TRUE(journal.WaitForCount(2 * (1 + queued.size())));
    std::set<int32_t> handled;
    for (const Seen& seen : journal.Entries())
        handled.insert(seen.frameId);
    // The queue is worked off in order, so had the twelfth frame been accepted it would have come
    // last; its id must not turn up.
    EXPECT_EQ(handled.count(droppedId), 0u);
    for (int32_t id : queued)
        EXPECT_EQ(handled.count(id), 1u) << "queued frame " << id << " was not handled";
    task.Terminate();
    EXPECT_EQ(owner.Outstanding(), 0);
}

TEST_F(FrameProcessorTest, TerminateReleasesPendingFramesAndTheLatestFrame)
{
    ASSERT_TRUE(task.Start(&unit));
    journal.Close();
    Hand(owner.MakeFrame(0));
    // Ensures that the first frame has left the queue, so that the five below are all that is
    // pending.
    ASSERT_TRUE(journal.WaitForCount(1));
    for (int32_t i = 0; i < 5; ++i)
        Hand(owner.MakeFrame(i % FakeEngineHost::kBuffers));
    ASSERT_EQ(task.GetPendingCount(), 5);

    // Terminate waits for the task's thread, which is held at the closed gate. Called on the
    // test's own thread it would never return, as nobody would be left to open the gate.
    std::thread stopper([this] { task.Terminate(); });
    // The gate may open only once the stop flag is set; earlier, the thread would go on to the
    // next pending frame and add entries.
    ASSERT_TRUE(WaitUntil([this] { return task.IsTerminating(); }));
    journal.Open();
    stopper.join();

    // The thread left after the frame it was in; the five pending frames were released unseen.
    EXPECT_EQ(journal.Entries().size(), 2u);
    EXPECT_EQ(task.GetPendingCount(), 0);
    EXPECT_EQ(task.GetLastFrame(), nullptr);
    EXPECT_EQ(owner.Outstanding(), 0);
    EXPECT_TRUE(log.Contains("FrameProcessorTask: Terminate() begin"));
    // The first line gives the number found, the later ones the number left after each removal, so
    // five frames count down from 4 to 0.
    EXPECT_TRUE(log.Contains("FrameProcessorTask: Terminate() empty pending frames 5"));
    EXPECT_TRUE(log.Contains("FrameProcessorTask: Terminate() empty pending frames 4 delete frame"));
    EXPECT_TRUE(log.Contains("FrameProcessorTask: Terminate() empty pending frames 0 delete frame"));
    EXPECT_TRUE(log.Contains("FrameProcessorTask: Terminate() end"));

    // Frames handed over after the stop are not queued.
    Hand(owner.MakeFrame(0));
    // The refused frame left only the caller's reference, so its buffer is already back without
    // another Terminate.
    EXPECT_EQ(task.GetPendingCount(), 0);
    EXPECT_EQ(owner.Outstanding(), 0);
}

TEST_F(FrameProcessorTest, StopWhileInsideAFrameLeavesTheWakeUpQueuedAndTheDrainSkipsIt)
{
    ASSERT_TRUE(task.Start(&unit));
    journal.Close();
    Hand(owner.MakeFrame(0));
    ASSERT_TRUE(journal.WaitForCount(1));
    // The stop queues a wake-up only when it finds nothing pending, so this has to hold before it
    // begins.
    ASSERT_EQ(task.GetPendingCount(), 0);

    // The stop hook finds the queue empty and queues its wake-up; the thread, let out of its
    // frame afterwards, leaves on the stop flag without taking it.
    std::thread stopper([this] { task.Terminate(); });
    // Both conditions are needed: with the flag alone, the thread could be let out before the
    // wake-up is in the queue, and the drain would have nothing to skip.
    ASSERT_TRUE(WaitUntil([this] { return task.IsTerminating() && task.GetPendingCount() == 1; }));
    journal.Open();
    stopper.join();

    EXPECT_EQ(journal.Entries().size(), 2u);
    EXPECT_EQ(task.GetPendingCount(), 0);
    EXPECT_TRUE(log.Contains("FrameProcessorTask: Terminate() empty pending frames 0"));
    // The wake-up carries no frame, so the drain empties the queue without a single deletion line.
    EXPECT_FALSE(log.Contains("delete frame"));
    EXPECT_EQ(owner.Outstanding(), 0);
}

TEST_F(FrameProcessorTest, LatestFrameHeldByACallerOutlivesTheStop)
{
    ASSERT_TRUE(task.Start(&unit));
    CFrame* frame = owner.MakeFrame(3);
    const int32_t id = frame->GetId();
    Hand(frame);
    ASSERT_TRUE(journal.WaitForCount(2));
    CFrame* latest = task.GetLastFrame();
    ASSERT_NE(latest, nullptr);
    EXPECT_EQ(latest->GetId(), id);
    task.Terminate();
    EXPECT_EQ(owner.Outstanding(), 1) << "the caller's reference keeps the buffer";
    // The task's references to the frame are gone after the stop, leaving just the one that
    // GetLastFrame gave to the test.
    EXPECT_EQ(latest->GetRefCount(), 1);
    latest->Release();
    EXPECT_EQ(owner.Outstanding(), 0);
}

TEST_F(FrameProcessorTest, FramesReservedByADetectorOutliveTheStopUntilReleased)
{
    std::vector<CFrame*> reserved;  // frame processor's thread until the stop
    // Appended behind the two detectors of the fixture, so it is the third to see each frame.
    FakeDetector* reserving = new FakeDetector(9, "reserving", journal);
    reserving->onFrame = [&reserved](const CFrame& frame) {
        // Handlers get a const frame, yet reserving changes it. A successful reservation brings a
        // reference that the test must release later; a refused one brings none and is not
        // remembered.
        CFrame* mutableFrame = const_cast<CFrame*>(&frame);
        if (mutableFrame->ReserveImage())
            reserved.push_back(mutableFrame);
    };
    unit.detectors.Append(reserving);
    // The reserved count is shared by all frames of the process, so only the difference from this
    // starting value is compared.
    const int32_t before = CFrame::GetReservedCount();
    ASSERT_TRUE(task.Start(&unit));
    for (int32_t i = 0; i < 3; ++i)
        Hand(owner.MakeFrame(i));
    // Three frames through three detectors make nine entries.
    ASSERT_TRUE(journal.WaitForCount(9));
    // The ninth entry is written before the hook reserves the third frame. Terminate waits for the
    // thread to finish that frame, so the vector is complete and can be read without a lock
    // afterwards.
    task.Terminate();

    ASSERT_EQ(reserved.size(), 3u);
    EXPECT_EQ(CFrame::GetReservedCount(), before + 3);
    EXPECT_EQ(owner.Outstanding(), 3) << "reserved frames lost their buffers";
    for (CFrame* frame : reserved) {
        EXPECT_EQ(frame->GetRefCount(), 1);
        frame->Release();
    }
    // Releasing the last reference also ends the reservation; there is no separate call to undo
    // it.
    EXPECT_EQ(CFrame::GetReservedCount(), before);
    EXPECT_EQ(owner.Outstanding(), 0);
}

TEST_F(FrameProcessorTest, AFrameWhoseHandlerThrowsIsReleasedAndTheNextOneRuns)
{
    FakeDetector* throwing = new FakeDetector(9, "throwing", journal);
    // Written by the test and read on the frame processor's thread. It starts at -1 because the
    // frame and its id do not exist until the task is running.
    std::atomic<int32_t> victim(-1);
    throwing->onFrame = [&victim](const CFrame& frame) {
        if (frame.GetId() == victim.load())
            throw std::runtime_error("detector fault");
    };
    unit.detectors.Append(throwing);
    ASSERT_TRUE(task.Start(&unit));
    CFrame* bad = owner.MakeFrame(0);
    // Set before the frame is handed over; afterwards the thread might already be past the
    // comparison.
    victim = bad->GetId();
    Hand(bad);
    CFrame* next = owner.MakeFrame(1);
    const int32_t nextId = next->GetId();
    Hand(next);
    // The throwing detector comes last and records before it throws, so the bad frame still makes
    // three entries and the next one three more.
    ASSERT_TRUE(journal.WaitForCount(6));
    EXPECT_EQ(journal.Entries().back().frameId, nextId);
    // The exception is caught on the task's thread and reported with the source file's name;
    // uncaught, it would end the whole process.
    EXPECT_TRUE(log.Contains("FrameProcessorTask.cpp")) << "no guard report";
    task.Terminate();
    // The bad frame has to be released on the exception path too, or one buffer would be missing
    // here.
    EXPECT_EQ(owner.Outstanding(), 0);
}

TEST_F(FrameProcessorTest, DestructorWithoutTerminateReleasesEverything)
{
    // On the heap so that the test decides when the destructor runs. The fixture's own task is
    // never started here.
    std::unique_ptr<CFrameProcessorTask> local(new CFrameProcessorTask());
    ASSERT_TRUE(local->Start(&unit));
    journal.Close();
    CFrame* first = owner.MakeFrame(0);
    // Same steps as Hand, which always uses the fixture's task and so cannot serve here.
    local->BufferComplete(first);
    first->Release();
    ASSERT_TRUE(journal.WaitForCount(1));
    for (int32_t i = 0; i < 3; ++i) {
        CFrame* frame = owner.MakeFrame(1);
        local->BufferComplete(frame);
        frame->Release();
    }
    // Lets the thread out of its frame once the destructor has set the stop flag.
    CFrameProcessorTask* stopping = local.get();
    // The plain pointer is needed because reset() clears the unique_ptr before it deletes the
    // object. The pointer stays valid while it is polled: the destructor cannot finish before the
    // gate opens, and this thread opens the gate only after its last look.
    std::thread opener([this, stopping] {
        WaitUntil([stopping] { return stopping->IsTerminating(); });
        journal.Open();
    });
    local.reset();
    opener.join();
    EXPECT_EQ(owner.Outstanding(), 0);
    // Both entries belong to the first frame; the three pending ones were released unseen.
    EXPECT_EQ(journal.Entries().size(), 2u);
}

TEST_F(FrameProcessorTest, NothingIsQueuedWhileTheUnitTerminatesOrBeforeStart)
{
    Hand(owner.MakeFrame(0));
    EXPECT_EQ(task.GetPendingCount(), 0) << "queued before start";
    EXPECT_EQ(owner.Outstanding(), 0);

    ASSERT_TRUE(task.Start(&unit));
    // Set after the start, so the refusal tested here comes from the unit's state and not from a
    // task that is not running.
    unit.terminating = true;
    Hand(owner.MakeFrame(0));
    // A null frame is ignored rather than queued, where it could pass for the wake-up of a stop.
    task.BufferComplete(nullptr);
    EXPECT_EQ(task.GetPendingCount(), 0);
    EXPECT_EQ(owner.Outstanding(), 0) << "the frame should be gone with the caller's release";
    task.Terminate();
    EXPECT_TRUE(journal.Entries().empty());
}

TEST(FrameProcessor, StartRefusesWithoutUnit)
{
    MemoryLog log;
    CFrameProcessorTask task;
    EXPECT_FALSE(task.Start(nullptr));
    EXPECT_TRUE(log.Contains("FrameProcessorTask: Start() refused"));
    // Stopping a task that never started must return at once, as there is no thread to wait for.
    task.Terminate();
}

TEST(FrameProcessor, UpdateImageFileStoresAnOrderedRegionAndACappedSize)
{
    struct Case {
        const char* name;
        int32_t size;
        bool zoom;
        // The pairs come as x1, x2, y1, y2 and not as two points, in the same order as the
        // parameters and the log line.
        int32_t x1, x2, y1, y2;
        // The log shows the values as they were given: b.jpg is logged with 300000 and
        // (300,5,400,7) but stored with 250000 and 5 to 300, 7 to 400.
        const char* line;
        const char* storedName;
        // The size is kept between 0 and 250000: -5 becomes 0, 300000 becomes 250000, and 250000
        // itself is left alone.
        int32_t storedSize;
        // Each pair is sorted on its own, negative values included, so -4 and -9 become left -9
        // and right -4.
        int32_t left, right, top, bottom;
    };
    const Case cases[] = {
        {"pic.jpg", 1000, true, 10, 200, 20, 100, "CFrameProcessorTask::UpdateImageFile(pic.jpg,1000) zoom:YES (10,200,20,100)",
         "pic.jpg", 1000, 10, 200, 20, 100},
        {"b.jpg", 300000, false, 300, 5, 400, 7, "CFrameProcessorTask::UpdateImageFile(b.jpg,300000) zoom:NO (300,5,400,7)",
         "b.jpg", 250000, 5, 300, 7, 400},
        {"c.jpg", 250000, false, -4, -9, 0, 0, "CFrameProcessorTask::UpdateImageFile(c.jpg,250000) zoom:NO (-4,-9,0,0)",
         "c.jpg", 250000, -9, -4, 0, 0},
        {"d.jpg", -5, false, 1, 2, 3, 4, "CFrameProcessorTask::UpdateImageFile(d.jpg,-5) zoom:NO (1,2,3,4)", "d.jpg", 0, 1,
         2, 3, 4},
        {nullptr, 10, false, 1, 2, 3, 4, "CFrameProcessorTask::UpdateImageFile(,10) zoom:NO (1,2,3,4)", "", 10, 1, 2, 3, 4},
    };
    for (const Case& c : cases) {
        // A fresh log and task for each case, so that neither a line nor a request left by an
        // earlier case can satisfy the checks.
        MemoryLog log;
        CFrameProcessorTask task;
        task.UpdateImageFile(c.name, c.size, c.zoom, c.x1, c.x2, c.y1, c.y2);
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
        CFrameProcessorTask::SImageFileRequest request = task.GetImageFileRequest();
        EXPECT_STREQ(request.fileName.CStr(), c.storedName) << c.line;
        EXPECT_EQ(request.maxSize, c.storedSize) << c.line;
        EXPECT_EQ(request.zoom, c.zoom) << c.line;
        EXPECT_EQ(request.left, c.left) << c.line;
        EXPECT_EQ(request.right, c.right) << c.line;
        EXPECT_EQ(request.top, c.top) << c.line;
        EXPECT_EQ(request.bottom, c.bottom) << c.line;
    }
}

// ---- the real photographer and camera feeding the task ----

// The engine's view of the unit over the photographer's camera.
class EngineOverCamera : public IEngineHost {
public:
    EngineOverCamera(CSimu& simu, CPhotographerTask& photographer) : simu_(simu), photographer_(photographer) {}
    CSimu* GetSimu() override { return &simu_; }
    SCameraBuffer* GetCameraBuffer(int32_t index) override { return Camera()->GetBuffer(index); }
    int32_t GetBackgroundWidth() const override { return Camera()->GetBackgroundWidth(); }
    int32_t GetBackgroundHeight() const override { return Camera()->GetBackgroundHeight(); }
    int32_t GetCarWidth(int32_t kind) const override { return Camera()->GetCarWidth(kind); }
    int32_t GetCarHeight(int32_t kind) const override { return Camera()->GetCarHeight(kind); }
    int32_t GetCompressionQuality() const override { return 75; }

private:
    // Looked up at each call rather than kept, because this host is built before the photographer
    // is initialized. The result is used without a null check, so nothing may ask the host about
    // the camera until then.
    CCamera* Camera() const { return photographer_.GetCamera(); }
    CSimu& simu_;
    CPhotographerTask& photographer_;
};

TEST(FrameProcessorWithCamera, CapturedFramesReachTheDetectorsInOrderAndEveryBufferComesBack)
{
    TempFolder folder;
    MemoryLog log(aLog::LevelMessage);
    FakeCameraHost cameraHost(ICameraHost::kDunmarrowPXPlus, -1, SourceDataFolder());
    ASSERT_TRUE(cameraHost.LoadScenario(folder.Path(), kScenario));
    CPhotographerTask photographer(&cameraHost);
    EngineOverCamera engineHost(cameraHost.Simu(), photographer);
    DSP engine(&engineHost);
    CDunmarEngineProxy proxy;
    FakeUnit unit;
    Journal journal;
    unit.simu = &cameraHost.Simu();
    unit.engine = &engine;
    unit.detectors.Append(new FakeDetector(1, "only", journal));
    CFrameProcessorTask task;

    // Comes before the engine's initialization, since the engine reads its picture sizes and
    // buffers through this photographer's camera.
    ASSERT_TRUE(photographer.Initialize(&task, ""));
    ASSERT_TRUE(engine.Initialize(0));
    ASSERT_TRUE(proxy.Initialize(&engine, TwoLoopsAndALight()));
    // The consumer starts first: a frame that reaches a task not yet started is refused and would
    // be lost.
    ASSERT_TRUE(task.Start(&unit));
    ASSERT_TRUE(photographer.Start());
    const size_t frames = 6;
    // The outcome is only stored here and asserted after both tasks have stopped, so a timeout
    // does not leave the test while their threads still run.
    const bool arrived = journal.WaitForCount(frames);
    // The source stops before the consumer, so no new frame arrives while the task empties its
    // queue.
    photographer.Terminate();
    task.Terminate();
    ASSERT_TRUE(arrived);

    std::vector<Seen> seen = journal.Entries();
    // Ids rise by one for each captured frame, so a dropped frame would leave a gap and a swapped
    // pair would step backwards. More than six entries may be present, and all of them are
    // checked.
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].frameId, seen[i - 1].frameId + 1) << "frames out of order or lost at " << i;
    for (const Seen& entry : seen)
        EXPECT_EQ(entry.result.flag, 1) << "frame " << entry.frameId << " without occupancy";
    CCamera* camera = photographer.GetCamera();
    // Counted after the task gave up its latest and pending frames; any frame still alive would be
    // holding a camera buffer.
    EXPECT_EQ(camera->GetLiveFrameCount(), 0);
}

// ---- CFrame::ProcessDsp on the test's thread ----

class ProcessDspTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.LoadScenario(folder.Path(), kScenario));
        ASSERT_TRUE(engine.Initialize(0));
        ASSERT_TRUE(proxy.Initialize(&engine, TwoLoopsAndALight()));
    }

    TempFolder folder;
    MemoryLog log;
    FakeEngineHost host;
    DSP engine{&host};
    CDunmarEngineProxy proxy;
    CountingOwner owner;
};

// The frame status of the scenario with the most loops occupied (so a mask has something to hide).
int32_t BusiestStatus(DSP& engine, FakeEngineHost& host)
{
    int32_t best = 0;
    // Starts below any possible count, so status 0 is taken even when nothing is occupied.
    int32_t bestCount = -1;
    for (int32_t status = 0; status < host.Simu().GetFrameStatusCount(); ++status) {
        // Every status is shown in buffer 0, which is left at the last one. The tests therefore
        // show the returned status in buffer 1 and work with that.
        host.Show(0, status);
        SEngineResult result;
        engine.ProcessFrame(0, result);
        int32_t count = 0;
        for (const SEngineLoopResult& loop : result.loops)
            count += loop.occupied;
        // Strictly greater, so the earliest of equals wins: counts of 0, 1, 2, 2 give status 2.
        if (count > bestCount)
            best = status, bestCount = count;
    }
    return best;
}

TEST_F(ProcessDspTest, ResultAndEngineFlagCopiedIntoTheFrame)
{
    TestClock clock(1800000000LL * 1000000);
    host.Show(1, BusiestStatus(engine, host));
    SEngineResult expected;
    // The same engine runs on the same picture twice, once directly and once through the frame, so
    // the two results can be equal only if a run leaves nothing behind that changes the next one.
    ASSERT_TRUE(engine.ProcessFrame(1, expected));
    CFrame* frame = owner.MakeFrame(1);
    EXPECT_TRUE(frame->ProcessDsp(engine, &host.Simu()));
    EXPECT_EQ(ResultBytes(frame->GetEngineResult()), ResultBytes(expected));
    EXPECT_EQ(frame->GetEngineResult().flag, 1);
    EXPECT_EQ(CFrame::GetEngineFlag(), 1);
    frame->Release();
}

TEST_F(ProcessDspTest, ZoomRequestBlindsEveryLoopAndLightUntilItEnds)
{
    // The zoom request ends after a time, so the clock is held still here and moved by hand
    // further down.
    TestClock clock(1800000000LL * 1000000);
    // With the busiest picture in the buffer, zeros in the results come from the blinding and not
    // from an empty road.
    host.Show(1, BusiestStatus(engine, host));
    host.Simu().SetZoomRequest(true);
    CFrame* frame = owner.MakeFrame(1);
    EXPECT_TRUE(frame->ProcessDsp(engine, &host.Simu()));
    const SEngineResult& result = frame->GetEngineResult();
    for (int32_t loop = 0; loop < SEngineResult::kLoopCount; ++loop) {
        EXPECT_EQ(result.loops[loop].occupied, 0) << "loop " << loop;
        EXPECT_EQ(result.loops[loop].movement, 0) << "loop " << loop;
        EXPECT_EQ(result.loops[loop].percentage, 0) << "loop " << loop;
        // Blinded loops are not simply cleared: this field is set to 2 while the others go to 0.
        EXPECT_EQ(result.loops[loop].stationary, 2) << "loop " << loop;
    }
    for (int32_t light = 0; light < SEngineResult::kLightCount; ++light)
        EXPECT_EQ(result.lightColour[light], 0) << "light " << light + 1;
    EXPECT_TRUE(host.Simu().GetZoomRequest()) << "ended before its time";
    frame->Release();

    // Three seconds later the request ends at the next frame and the one after is seen again.
    clock.Advance(3 * 1000000);
    // The request is still set when this frame arrives and is dropped while it is processed, so
    // its own result is not examined; only the following frame has to see the loops.
    CFrame* ending = owner.MakeFrame(1);
    ending->ProcessDsp(engine, &host.Simu());
    EXPECT_FALSE(host.Simu().GetZoomRequest());
    ending->Release();
    CFrame* seen = owner.MakeFrame(1);
    EXPECT_TRUE(seen->ProcessDsp(engine, &host.Simu()));
    int32_t occupied = 0;
    for (const SEngineLoopResult& loop : seen->GetEngineResult().loops)
        occupied += loop.occupied;
    EXPECT_GT(occupied, 0);
    seen->Release();
    EXPECT_EQ(owner.Outstanding(), 0);
}

TEST_F(ProcessDspTest, RefusedFrameKeepsAClearedResultNotAnotherFramesResult)
{
    TestClock clock(1800000000LL * 1000000);
    host.Show(1, BusiestStatus(engine, host));
    // Leaves the engine with a full result and the flag at 1, so leftovers passed on to a refused
    // frame would show in the comparisons below.
    CFrame* good = owner.MakeFrame(1);
    ASSERT_TRUE(good->ProcessDsp(engine, &host.Simu()));
    good->Release();

    SEngineResult cleared;
    // The comparison covers raw bytes, padding included, so the whole structure is zeroed rather
    // than its fields one by one.
    std::memset(&cleared, 0, sizeof(cleared));
    // The host has only the buffers 0 to kBuffers - 1, so the engine must refuse index 99.
    CFrame* outside = owner.MakeFrame(99);
    EXPECT_FALSE(outside->ProcessDsp(engine, &host.Simu()));
    EXPECT_EQ(ResultBytes(outside->GetEngineResult()), ResultBytes(cleared));
    // The flag is shared by all frames and follows the last attempt: the good frame's 1 must not
    // survive a refusal.
    EXPECT_EQ(CFrame::GetEngineFlag(), 0);
    outside->Release();

    // This frame has neither a buffer nor an owner, so it is refused for a different reason, which
    // the log names, and the owner's count does not include it.
    CFrame* bare = new CFrame(0);
    EXPECT_FALSE(bare->ProcessDsp(engine, &host.Simu()));
    EXPECT_EQ(ResultBytes(bare->GetEngineResult()), ResultBytes(cleared));
    EXPECT_TRUE(log.Contains("has no camera buffer"));
    bare->Release();
    EXPECT_EQ(owner.Outstanding(), 0);
}

}  // namespace
