/*
 * Records the on and off moments of two loops so that each is set once: a frame id of -1 marks a
 * moment as open, and a call that finds another id there only logs. The off handlers also work out
 * how long the loop was covered, so they need the on call first.
 */
#include "CDetectorPathEvent.h"

#include "CFrame.h"
#include "CLogicalDetector.h"
#include "aLog.h"

const char* CDetectorPathEvent::DetectorName() const
{
    return GetDetector() != nullptr ? GetDetector()->GetNameText() : "";
}

void CDetectorPathEvent::HandleL1On(const CFrame& frame)
{
    if (l1OnFrame_ != -1) {
        aLog::Verbose("%s HandleL1On Ignored fr %d, already set on frame:%d", DetectorName(), frame.GetId(), l1OnFrame_);
        return;
    }
    l1OnTime_ = frame.GetTime();
    l1OnFrame_ = frame.GetId();
}

void CDetectorPathEvent::HandleL2On(const CFrame& frame)
{
    if (l2OnFrame_ != -1) {
        aLog::Verbose("%s HandleL2On Ignored fr %d, already set on frame:%d", DetectorName(), frame.GetId(), l2OnFrame_);
        return;
    }
    l2OnTime_ = frame.GetTime();
    l2OnFrame_ = frame.GetId();
}

void CDetectorPathEvent::HandleL2On(int32_t frameId, int64_t time)
{
    if (l2OnFrame_ != -1) {
        aLog::Verbose("%s HandleL2On Ignored fr %d, already set on frame:%d", DetectorName(), frameId, l2OnFrame_);
        return;
    }
    l2OnTime_ = time;
    l2OnFrame_ = frameId;
}

void CDetectorPathEvent::HandleL1Off(int32_t frameId, int64_t time)
{
    if (l1OffFrame_ != -1) {
        aLog::Message("%s HandleL1Off Ignored fr %d, already set on frame:%d", DetectorName(), frameId, l1OffFrame_);
        return;
    }
    l1OffFrame_ = frameId;
    // An on time of 1000000 and an off time of 1400000 give 400000. Without an on time the
    // duration stays -1, and since the off frame is already stored, a later on call doesn't fill
    // it in.
    if (l1OnTime_ >= 0)
        l1ActiveDuration_ = time - l1OnTime_;
    else
        aLog::Message("%s HandleL1Off fr %d NO CALCULTE ACTIVE L1. NO HAVE L1_ON_MOMENT", DetectorName(), frameId);
}

void CDetectorPathEvent::HandleL2Off(int32_t frameId, int64_t time)
{
    if (l2OffFrame_ != -1) {
        aLog::Message("%s HandleL2Off Ignored fr %d, already set on frame:%d", DetectorName(), frameId, l2OffFrame_);
        return;
    }
    l2OffFrame_ = frameId;
    if (l2OnTime_ >= 0)
        l2ActiveDuration_ = time - l2OnTime_;
    else
        aLog::Message("%s HandleL2Off fr %d NO CALCULTE ACTIVE L2. NO HAVE L2_ON_MOMENT", DetectorName(), frameId);
}
