/*
 * Measures how far a queue reaches by cutting the detector's region into bands and checking each
 * for queued traffic. Initialize warps every band out of the region and sets up a loop for it.
 * HandleFrame updates all the bands, lets LevelOf turn their states into one level and reports
 * only when that differs from level_. CreateRTInfo and InitializeSummary read level_, so it is
 * stored before the change is passed on.
 */
#include "CQueueDetector.h"

#include "CDetectorQueueEvent.h"
#include "CFrame.h"
#include "CRealTimeInfoQueue.h"
#include "CSummaryQueue.h"
#include "DetectionMath.h"
#include "IDetectorHost.h"
#include "aLog.h"
#include "aScopedLock.h"
#include "platform/Clock.h"

CQueueDetector::CQueueDetector() : level_(0) {}

// The list points to the bands_ members, so it is emptied before they are destroyed.
CQueueDetector::~CQueueDetector() { loops_.RemoveAll(); }

// The level is 20 times the one-based number of the last queued band, but a single queued band
// counts only if it is the first. Band 0 alone gives 20, band 2 alone gives 0, bands 1 and 2 give
// 60, and bands 0 and 3 give 80 despite the gap.
int32_t CQueueDetector::LevelOf(const bool queued[kBandCount])
{
    int32_t count = 0;
    int32_t last = 0;
    for (int32_t i = 0; i < kBandCount; ++i) {
        if (queued[i]) {
            ++count;
            last = i + 1;
        }
    }
    return queued[0] || count >= 2 ? 20 * last : 0;
}

bool CQueueDetector::Initialize(IDetectorHost* host, const uint8_t* record, size_t size)
{
    aScopedLock lock(lock_);
    host_ = host;
    const int32_t unitId = host != nullptr ? host->GetUnitId() : -1;
    if (record == nullptr || !data_.FromWire(record, size, unitId)) {
        aLog::Error("CQueueDetector::Initialize: not a queue detector record");
        return false;
    }
    name_ = aString::Format("Detc %d Que:", data_.GetId());
    aLog::Message("SRC_RECT (0,0,100,100)");
    const CRegion& coordinates = data_.GetCoordinates();
    const SQuad region = {{coordinates.GetX1(), coordinates.GetX2(), coordinates.GetX3(), coordinates.GetX4()},
                          {coordinates.GetY1(), coordinates.GetY2(), coordinates.GetY3(), coordinates.GetY4()}};
    const SWarpRect source = {0, 0, 100, 100};
    aString ids;
    loops_.RemoveAll();
    for (int32_t i = 0; i < kBandCount; ++i) {
        // Each band is a strip of the 100 by 100 source square: for i = 2 it runs from 40 to 60
        // over the full width.
        const SWarpRect sub = {0, static_cast<int16_t>(20 * i), 100, static_cast<int16_t>(20 * i + 20)};
        aLog::Message("FLT_RECT %d (%d,%d,%d,%d)", i, 0, 20 * i, 100, 20 * i + 20);
        // A degenerate region leaves the band without area: it never reads occupied.
        SQuad band = {};
        WarpRegion(region, source, sub, band);
        const CRegion bandRegion(band.x[0], band.y[0], band.x[1], band.y[1], band.x[2], band.y[2], band.x[3], band.y[3]);
        bands_[i].Initialize(this, bandRegion, 0, 200 * i);
        // Writes the band's region back, so that data_ describes the loops in use.
        if (CLoopData* loop = data_.GetLoop(i))
            loop->SetRegion(bands_[i].GetRegion());
        ids = i == 0 ? aString::Format("%d", bands_[i].GetId())
                     : aString::Format("%s,%d", ids.CStr(), bands_[i].GetId());
        loops_.AddTail(&bands_[i]);
    }
    name_ = aString::Format("Dect %d Que (%s):", data_.GetId(), ids.CStr());
    CLogicalDetector::Initialize(&data_);

    CRealTimeInfoQueue* info = new CRealTimeInfoQueue();
    info->SetInfo(unitId, data_.GetId(), data_.GetType(), platform::NowMicroseconds() / 1000 * 1000);
    // LevelOf returns 0 or a positive multiple of 20, so -1 can't be confused with a measured
    // level.
    info->SetLevel(-1);
    if (currentInfo_ != nullptr)
        currentInfo_->Release();
    currentInfo_ = info;
    if (data_.GetSummariesPeriod() > 0) {
        // Set again on each Initialize, and the summary is prepared anew even when it already
        // existed.
        minutesToSummary_ = data_.GetSummariesPeriod();
        if (summary_ == nullptr)
            summary_ = CreateSummary(unitId, data_.GetId(), data_.GetType());
        if (summary_ != nullptr)
            InitializeSummary(summary_);
    }
    aLog::Message("%s Loops(%s) Initialized", name_.CStr(), ids.CStr());
    return true;
}

void CQueueDetector::InitializeSummary(CSummary* summary)
{
    // The cast also yields null for a null summary or one of another type, and both are ignored.
    CSummaryQueue* queue = dynamic_cast<CSummaryQueue*>(summary);
    if (queue == nullptr)
        return;
    // Whole seconds, expressed in microseconds.
    const int64_t now = platform::NowSeconds() * 1000000;
    queue->Prepare(level_, now);
    aLog::Message("CQueueDetector::InitializeSummary (OCC:%d TIME:%lld)", level_, static_cast<long long>(now));
}

void CQueueDetector::HandleFrame(const CFrame& frame)
{
    aScopedLock lock(lock_);
    bool queued[kBandCount];
    for (int32_t i = 0; i < kBandCount; ++i) {
        // Every band gets every frame, even when an earlier band has already settled the level.
        bands_[i].Update(frame);
        queued[i] = bands_[i].IsQueued();
    }
    const int32_t level = LevelOf(queued);
    if (level == level_)
        return;
    // Must come before HandleInfoChange, since CreateRTInfo takes the level from here and ignores
    // its event argument.
    level_ = level;
    CDetectorQueueEvent* event = new CDetectorQueueEvent(this);
    event->SetLevel(level);
    currentEvent_ = event;
    HandleInfoChange(event, frame.GetTime());
    delete currentEvent_;
    currentEvent_ = nullptr;
}

CRealTimeInfo* CQueueDetector::CreateRTInfo(CDetectorEvent* event, int64_t time)
{
    (void)event;
    CRealTimeInfoQueue* info = new CRealTimeInfoQueue();
    info->SetInfo(host_ != nullptr ? host_->GetUnitId() : -1, data_.GetId(), data_.GetType(), time);
    info->SetLevel(level_);
    return info;
}
