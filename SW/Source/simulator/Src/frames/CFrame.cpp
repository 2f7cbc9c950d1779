/*
 * Frame ids come from one process-wide atomic counter, and reservations are counted under one
 * process-wide lock. ReserveImage counts a frame once but adds a reference on every successful
 * call; the destructor's ReleaseImage returns the buffer and undoes the count.
 */
#include "CFrame.h"

#include <atomic>
#include <cstring>

#include "IFrameBufferOwner.h"
#include "aScopedLock.h"

namespace {

std::atomic<int32_t>& LastFrameId()
{
    static std::atomic<int32_t> id(0);
    return id;
}

// The reserved-frame count and its lock; never destroyed, so frames released at exit still count.
struct ReservedFrames {
    aCriticalSection lock;
    int32_t count = 0;
};

ReservedFrames& Reserved()
{
    static ReservedFrames* reserved = new ReservedFrames();
    return *reserved;
}

int32_t NextFrameId()
{
    int32_t last = LastFrameId().load();
    int32_t next;
    do {
        // After 999999999 the next id is 0, so ids can repeat. A failed exchange reloads last, and
        // next is worked out again.
        next = last >= CFrame::kMaxFrameId ? 0 : last + 1;
    } while (!LastFrameId().compare_exchange_weak(last, next));
    return next;
}

}  // namespace

CFrame::CFrame(int64_t time, IFrameBufferOwner* owner, SFrameBuffer* buffer)
    : id_(NextFrameId()), time_(time), reserved_(false), camera_(owner), buffer_(buffer)
{
    std::memset(&engineResult_, 0, sizeof(engineResult_));
}

CFrame::~CFrame() { ReleaseImage(); }

bool CFrame::ReserveImage()
{
    {
        ReservedFrames& reserved = Reserved();
        aScopedLock lock(reserved.lock);
        if (!reserved_) {
            // With 24 frames counted, a new frame is refused, while one already reserved skips
            // this test.
            if (reserved.count >= kMaxReservedFrames)
                return false;
            reserved_ = true;
            ++reserved.count;
        }
    }
    AddRef();
    return true;
}

void CFrame::ReleaseImage()
{
    if (camera_ != nullptr && buffer_ != nullptr)
        camera_->ReleaseBuffer(buffer_);
    // Cleared so that a second call cannot return the same buffer twice.
    buffer_ = nullptr;
    ReservedFrames& reserved = Reserved();
    aScopedLock lock(reserved.lock);
    if (reserved_) {
        --reserved.count;
        reserved_ = false;
    }
}

int32_t CFrame::GetReservedCount()
{
    ReservedFrames& reserved = Reserved();
    aScopedLock lock(reserved.lock);
    return reserved.count;
}

void CFrame::SetLastFrameId(int32_t id) { LastFrameId().store(id); }
