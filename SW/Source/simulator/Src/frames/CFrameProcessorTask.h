// CFrameProcessorTask: the receiver of captured frames. It queues at most 11 of them and its
// thread runs, frame by frame in capture order, the simulated engine, the optical traffic lights
// and every detector's frame handler, unless the scenario is paused. It also keeps the latest
// frame for the picture and snapshot queries, and the image-file request of the image-update
// query (which nothing reads).
//
// BufferComplete runs on the photographer's thread; GetLastFrame and UpdateImageFile on the
// message receiver's thread; Start and Terminate on the unit's.
#pragma once

#include <atomic>
#include <cstdint>

#include "IPhotographerEH.h"
#include "aCriticalSection.h"
#include "aString.h"
#include "aSynchroQueue3.h"
#include "aThread.h"

class CFrame;
class IFrameProcessorHost;

class CFrameProcessorTask : public aThread, public IPhotographerEH {
public:
    static constexpr int32_t kPriorityLevel = -8;
    static constexpr int32_t kMaxPendingFrames = 11;
    static constexpr int32_t kMaxImageFileSize = 250000;

    // The image-file request of the last UpdateImageFile.
    struct SImageFileRequest {
        aString fileName;
        int32_t maxSize = 0;
        bool zoom = false;
        int32_t left = 0;
        int32_t right = 0;
        int32_t top = 0;
        int32_t bottom = 0;
    };

    CFrameProcessorTask();
    // Stops the thread if it still runs, then releases the pending frames and the latest frame.
    ~CFrameProcessorTask() override;

    // Stores the unit (borrowed, outlives the task) and starts the thread, waiting until it runs;
    // false for a null unit or when the thread does not start.
    bool Start(IFrameProcessorHost* unit);
    // Stops the thread and waits for it, then releases the pending frames and the latest frame.
    void Terminate();

    // The frame is borrowed (the caller keeps and releases its own reference): queued with a
    // reference of the queue's own when fewer than 11 frames are pending, else dropped. Nothing
    // while the unit is terminating or the task is not started or stopping.
    void BufferComplete(CFrame* frame) override;

    // The latest frame with a reference for the caller to release; null before the first frame.
    CFrame* GetLastFrame();
    // Stores the request: the size capped to 0..250000, the region ordered from the two x and the
    // two y values.
    void UpdateImageFile(const char* fileName, int32_t maxSize, bool zoom, int32_t x1, int32_t x2, int32_t y1,
                         int32_t y2);
    SImageFileRequest GetImageFileRequest();

    // Frames queued and not yet taken by the thread.
    int32_t GetPendingCount() { return queue_.GetCount(); }

protected:
    void Body() override;
    // Wakes the thread with a null item when the queue is empty.
    void Unblock() override;

private:
    void ProcessFrame(CFrame* frame);
    void KeepLatestFrame(CFrame* frame);
    void RunFrame(CFrame* frame);
    // Releases every frame still queued (null items are skipped).
    void DrainQueue();
    void ReleaseLatestFrame();

    std::atomic<IFrameProcessorHost*> unit_;
    aSynchroQueue3<CFrame*> queue_;  // each queued frame carries one reference, the queue's
    aCriticalSection requestLock_;   // guards request_
    SImageFileRequest request_;
    aCriticalSection latestLock_;    // guards latest_
    CFrame* latest_;                 // one reference, or null
    bool warnedNoEngine_;            // frame processor's thread only
};
