// CLoopQueue: a band of a queue detector. On top of the plain sample it times how long a still
// vehicle stands on the band (1.5 s make it queued) and how long the band stays empty once
// queued (1 s make it free again).
#pragma once

#include "CLoop.h"
#include "CLoopInfoQueue.h"

class CLoopQueue : public CLoop {
public:
    enum BandState : int32_t { BandQueued = 0, BandTiming = 1, BandFree = 2, BandEmptying = 3 };
    static constexpr int64_t kQueuedAfterMs = 1500;
    static constexpr int64_t kFreeAfterMs = 1000;

    CLoopQueue();

    CLoopInfo* CreateInfo(const CFrame& frame) override;
    CLoopInfo* NewInfo() const override;

    int32_t GetBandState() const { return bandState_; }
    // Queued or emptying.
    bool IsQueued() const { return bandState_ == BandQueued || bandState_ == BandEmptying; }

private:
    void RunBandMachine(int64_t frameTime);

    int32_t bandState_;
    int64_t bandTimer_;  // microseconds
};
