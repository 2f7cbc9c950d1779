/*
 * Runs one timed output pulse on its own thread: Start records the pulse and launches the thread,
 * and Body sleeps for what is left of it, reports the end to the owner and only then deletes the
 * object.
 */
#include "CIOOutputActuator.h"

#include "CIO.h"
#include "platform/Clock.h"

CIOOutputActuator::CIOOutputActuator(CIO* owner)
    : duration_(0), owner_(owner), output_(-1), startTime_(0)
{
}

CIOOutputActuator::~CIOOutputActuator() {}

bool CIOOutputActuator::Start(int32_t output, int32_t duration)
{
    // The tick is taken before the thread exists, so a slow thread start shortens the wait instead
    // of lengthening the pulse.
    startTime_ = platform::TickCount();
    output_ = output;
    duration_ = duration;
    return StartThread();
}

bool CIOOutputActuator::StartThread() { return aThread::Start(false, 0, true); }

int64_t CIOOutputActuator::Remaining() const
{
    const uint32_t elapsed = platform::TickCount() - startTime_;
    // Signed 64-bit arithmetic lets a late pulse go negative: duration 100 with 130 ms elapsed
    // gives -30, and Body then skips the wait.
    return static_cast<int64_t>(duration_) - static_cast<int64_t>(elapsed);
}

void CIOOutputActuator::Body()
{
    const int64_t remaining = Remaining();
    if (remaining > 0)
        wake_.Wait(static_cast<int32_t>(remaining));
    owner_->EndPulse(this);
    delete this;
}
