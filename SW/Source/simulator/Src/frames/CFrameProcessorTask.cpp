/*
 * Hands reference-counted frames from the capturing thread to one worker thread. BufferComplete
 * takes a reference and queues the frame; Body takes it out, passes it to ProcessFrame and drops
 * that reference. ProcessFrame makes the frame the latest one, then RunFrame leads it through the
 * engine, the camera notifications, the lights and the detectors. Stopping has a fixed order: the
 * thread ends first, then DrainQueue and ReleaseLatestFrame give back the references still held.
 */
#include "CFrameProcessorTask.h"

#include <algorithm>

#include "CCamera.h"
#include "CCollection.h"
#include "CFrame.h"
#include "CLogicalDetector.h"
#include "CSimu.h"
#include "CTrafficLightOptical.h"
#include "DSP.h"
#include "IFrameProcessorHost.h"
#include "SFrameBuffer.h"
#include "aGuard.h"
#include "aList.h"
#include "aLog.h"
#include "aScopedLock.h"

namespace {

// Calls visit(item) for each item of the collection in order, releasing what a collection that
// adds references on get hands out.
template <class Visit>
void ForEachItem(CCollection* collection, Visit visit)
{
    if (collection == nullptr)
        return;
    const bool owned = collection->GetAddRefOnGet();
    ICollectionItem* item = collection->First();
    while (item != nullptr) {
        visit(item);
        // The next item is looked up from the current one, so this comes before the release that
        // may destroy it.
        ICollectionItem* next = collection->Next(item);
        if (owned)
            item->Release();
        item = next;
    }
}

}  // namespace

CFrameProcessorTask::CFrameProcessorTask() : unit_(nullptr), latest_(nullptr), warnedNoEngine_(false) {}

// The thread has to end here and not in the base destructor, because Body uses queue_ and latest_,
// which are gone by then. After an explicit Terminate the same steps find an empty queue and a
// null latest_.
CFrameProcessorTask::~CFrameProcessorTask()
{
    A_GUARD_BEGIN
    aThread::Terminate();
    DrainQueue();
    ReleaseLatestFrame();
    A_GUARD_END
}

bool CFrameProcessorTask::Start(IFrameProcessorHost* unit)
{
    if (unit == nullptr) {
        aLog::Error("FrameProcessorTask: Start() refused without a unit");
        return false;
    }
    // Stored before the thread starts, since ProcessFrame and RunFrame use the pointer without a
    // null check.
    unit_.store(unit);
    return aThread::Start(true, kPriorityLevel, false);
}

void CFrameProcessorTask::Terminate()
{
    A_GUARD_BEGIN
    aLog::Verbose("FrameProcessorTask: Terminate() begin");
    aThread::Terminate();
    DrainQueue();
    ReleaseLatestFrame();
    aLog::Verbose("FrameProcessorTask: Terminate() end");
    A_GUARD_END
}

// The null item makes Body leave its loop. With frames still queued no wake-up is needed: Get
// returns one of them, and the loop condition then sees the stop flag.
void CFrameProcessorTask::Unblock()
{
    A_GUARD_BEGIN
    if (queue_.GetCount() == 0)
        queue_.Put(nullptr);
    A_GUARD_END
}

void CFrameProcessorTask::BufferComplete(CFrame* frame)
{
    A_GUARD_BEGIN
    IFrameProcessorHost* unit = unit_.load();
    if (frame == nullptr || unit == nullptr || unit->IsTerminating() || IsTerminating())
        return;
    // Only this thread queues frames, so the count cannot grow between the check and the put.
    const int32_t pending = queue_.GetCount();
    // The newest frame is the one dropped: with 10 pending it becomes the eleventh, with 11 it is
    // refused and the older ones stay.
    if (pending >= kMaxPendingFrames) {
        aLog::Verbose("FrameProcessorTask: BufferComplete(%d, max %d) Free frame %d", pending, kMaxPendingFrames,
                      frame->GetId());
        return;
    }
    // Taken before the put, because the worker may process and release the frame before Put even
    // returns. A failed put gives the reference back.
    frame->AddRef();
    if (!queue_.Put(frame))
        frame->Release();
    A_GUARD_END
}

CFrame* CFrameProcessorTask::GetLastFrame()
{
    // The lock covers the AddRef too; otherwise KeepLatestFrame could release the frame between
    // the read and the new reference.
    aScopedLock lock(latestLock_);
    if (latest_ != nullptr)
        latest_->AddRef();
    return latest_;
}

void CFrameProcessorTask::UpdateImageFile(const char* fileName, int32_t maxSize, bool zoom, int32_t x1, int32_t x2,
                                          int32_t y1, int32_t y2)
{
    aScopedLock lock(requestLock_);
    const char* name = fileName != nullptr ? fileName : "";
    aLog::Verbose("CFrameProcessorTask::UpdateImageFile(%s,%d) zoom:%s (%d,%d,%d,%d)", name, maxSize,
                  zoom ? "YES" : "NO", x1, x2, y1, y2);
    request_.fileName = name;
    // 300000 becomes 250000 and -5 becomes 0. Below, x values 200 and 50 give left 50 and right
    // 200.
    request_.maxSize = std::min(std::max(maxSize, 0), kMaxImageFileSize);
    request_.zoom = zoom;
    request_.left = std::min(x1, x2);
    request_.right = std::max(x1, x2);
    request_.top = std::min(y1, y2);
    request_.bottom = std::max(y1, y2);
}

CFrameProcessorTask::SImageFileRequest CFrameProcessorTask::GetImageFileRequest()
{
    aScopedLock lock(requestLock_);
    return request_;
}

void CFrameProcessorTask::Body()
{
    A_GUARD_BEGIN
    aLog::Verbose("FrameProcessorTask: Body() begin");
    NotifyStarted(true);
    while (!IsTerminating()) {
        CFrame* frame = nullptr;
        if (!queue_.Get(frame) || frame == nullptr)
            break;
        // A fault in one frame's handling must not keep the queue's reference (and its buffer).
        A_GUARD_BEGIN
        ProcessFrame(frame);
        A_GUARD_END
        frame->Release();
    }
    aLog::Verbose("FrameProcessorTask: Body() end");
    A_GUARD_END
}

void CFrameProcessorTask::ProcessFrame(CFrame* frame)
{
    KeepLatestFrame(frame);
    IFrameProcessorHost* unit = unit_.load();
    CSimu* simu = unit->GetSimu();
    // A paused scenario stops here, after the frame has been kept, so GetLastFrame goes on
    // returning new pictures.
    if (simu != nullptr && simu->IsPaused())
        return;
    RunFrame(frame);
}

void CFrameProcessorTask::KeepLatestFrame(CFrame* frame)
{
    aScopedLock lock(latestLock_);
    // The new reference comes before the old one is dropped, so passing the frame that is already
    // latest cannot destroy it.
    frame->AddRef();
    if (latest_ != nullptr)
        latest_->Release();
    latest_ = frame;
}

void CFrameProcessorTask::RunFrame(CFrame* frame)
{
    IFrameProcessorHost* unit = unit_.load();
    DSP* engine = unit->GetEngine();
    if (engine != nullptr) {
        frame->ProcessDsp(*engine, unit->GetSimu());
    } else if (!warnedNoEngine_) {
        aLog::Warning("FrameProcessorTask: No engine; frames reach the detectors without loop occupancy");
        warnedNoEngine_ = true;
    }
    CCamera* camera = unit->GetCamera();
    if (camera != nullptr) {
        // A frame without a buffer is still announced, with index -1.
        camera->NotifyFrame(frame, frame->GetBuffer() != nullptr ? frame->GetBuffer()->index : -1);
        camera->NotifyFrameDone(frame);
    }
    // The lights first: the detectors read the colour of this frame.
    ForEachItem(unit->GetTrafficLights(), [frame](ICollectionItem* item) {
        CTrafficLightOptical* light = dynamic_cast<CTrafficLightOptical*>(item);
        if (light != nullptr)
            light->UpdateFromFrame(*frame);
    });
    ForEachItem(unit->GetDetectors(), [frame](ICollectionItem* item) {
        CLogicalDetector* detector = dynamic_cast<CLogicalDetector*>(item);
        if (detector != nullptr)
            detector->HandleFrame(*frame);
    });
}

void CFrameProcessorTask::DrainQueue()
{
    // Taken out first so that the stop hook's wake-up, still queued when the thread left on the
    // stop flag, neither counts as a pending frame nor gets released.
    aList<CFrame*> frames;
    // The count is read once and bounds the loop, so Get is not called on a queue already emptied,
    // where it could wait.
    int32_t items = queue_.GetCount();
    while (items-- > 0) {
        CFrame* frame = nullptr;
        if (!queue_.Get(frame))
            break;
        if (frame != nullptr)
            frames.AddTail(frame);
    }
    int32_t pending = frames.GetCount();
    aLog::Verbose("FrameProcessorTask: Terminate() empty pending frames %d", pending);
    while (!frames.IsEmpty()) {
        frames.RemoveHead()->Release();
        --pending;
        aLog::Verbose("FrameProcessorTask: Terminate() empty pending frames %d delete frame", pending);
    }
}

void CFrameProcessorTask::ReleaseLatestFrame()
{
    aScopedLock lock(latestLock_);
    if (latest_ != nullptr)
        latest_->Release();
    // Cleared so that a second call, as from the destructor after Terminate, releases nothing
    // twice.
    latest_ = nullptr;
}
