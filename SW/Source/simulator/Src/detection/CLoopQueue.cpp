/*
 * Adds a timed band state to the plain loop sample, driven by the loop's occupied flag and motion.
 * Each frame the base reading comes first, then the state machine, and the resulting state is
 * written into the sample.
 */
#include "CLoopQueue.h"

#include "CFrame.h"

CLoopQueue::CLoopQueue() : bandState_(BandFree), bandTimer_(-1) {}

CLoopInfo* CLoopQueue::NewInfo() const { return new CLoopInfoQueue(); }

CLoopInfo* CLoopQueue::CreateInfo(const CFrame& frame)
{
    // This must precede the machine, which reads the motion and occupied values it sets. The cast
    // below holds because the base allocates through NewInfo, overridden here.
    CLoopInfo* sample = CLoop::CreateInfo(frame);
    RunBandMachine(frame.GetTime());
    static_cast<CLoopInfoQueue*>(sample)->bandState = bandState_;
    return sample;
}

void CLoopQueue::RunBandMachine(int64_t frameTime)
{
    const bool still = motion_ == 0;
    // Microseconds to milliseconds; the value has meaning only in the two timed states, whose
    // entry sets the timer.
    const int64_t elapsedMs = (frameTime - bandTimer_) / 1000;
    switch (bandState_) {
    case BandFree:
        if (occupied_ && still) {
            bandTimer_ = frameTime;
            bandState_ = BandTiming;
        }
        break;
    case BandTiming:
        if (!still || !occupied_)
            bandState_ = BandFree;
        if (elapsedMs >= kQueuedAfterMs)
            bandState_ = BandQueued;
        break;
    case BandQueued:
        if (!occupied_ && still) {
            bandTimer_ = frameTime;
            bandState_ = BandEmptying;
        }
        break;
    case BandEmptying:
        if (occupied_ && still)
            bandState_ = BandQueued;
        if (elapsedMs >= kFreeAfterMs)
            bandState_ = BandFree;
        break;
    default:
        break;
    }
}
