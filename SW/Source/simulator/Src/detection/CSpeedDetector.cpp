/*
 * Follows a vehicle over two loops in either direction and reports its direction, speed and
 * length. Each state handler goes through Run to one table entry, which the base class's
 * RunTransition carries out. A finished passage reaches CompleteEvent, which either drops it as a
 * doubtful wrong-way movement or reports it and then deletes the event. CreateRTInfo builds the
 * reported value from the event, so it depends on the event still being alive. The hooks for
 * lights, pictures and incidences are empty here.
 */
#include "CSpeedDetector.h"

#include "CDetectorSpeedEvent.h"
#include "CFrame.h"
#include "CRealTimeInfoData.h"
#include "CRealTimeInfoSpeed.h"
#include "CSummary.h"
#include "IDetectorHost.h"
#include "UnitRoutines.h"
#include "aLog.h"
#include "aScopedLock.h"
#include "platform/Clock.h"

namespace {

typedef CPathDetector P;

// The speed detector's transitions: [state][input], inputs DT_L1, DT_L1_L2, DT_L2, DT_NONE.
// clang-format off
const P::STransition kSpeedTable[P::kStateCount][P::kInputCount] = {
    // ST_WAITING_CAR
    {{{P::A_NEW_E, P::A_L1ON_E}, P::ST_L1, -1},
     {{P::A_NEW_E, P::A_L1ON_E, P::A_L2ON_E}, P::ST_L1_L2, -1},
     {{P::A_NEW_E, P::A_L2ON_E}, P::ST_L2_REVERSE, -1},
     {{P::A_END}, P::kStay, -1}},
    // ST_L1
    {{{P::A_END}, P::kStay, -1},
     {{P::A_L2ON_E}, P::ST_L1_L2, -1},
     {{P::A_L1OFF_E, P::A_L2ON_E}, P::ST_L2, -1},
     {{P::A_ABORT}, P::ST_WAITING_CAR, -1}},
    // ST_L1_L2
    {{{P::A_L2OFF_E, P::A_COMPLETE, P::A_AS_WAITING_CAR}, P::kStay, P::DT_L1},
     {{P::A_END}, P::kStay, -1},
     {{P::A_L1OFF_E}, P::ST_L2, -1},
     {{P::A_L1OFF_E, P::A_L2OFF_E}, P::ST_WAITING_EMPTY_ROAD, -1}},
    // ST_L2
    {{{P::A_L2OFF_E, P::A_COMPLETE, P::A_AS_WAITING_CAR}, P::kStay, P::DT_L1},
     {{P::A_NEW_O, P::A_L1ON_O}, P::ST_OVERLAPPED_CAR, -1},
     {{P::A_END}, P::kStay, -1},
     {{P::A_L2OFF_E}, P::ST_WAITING_EMPTY_ROAD, -1}},
    // ST_WAITING_EMPTY_ROAD
    {{{P::A_COMPLETE, P::A_AS_WAITING_CAR}, P::kStay, P::DT_L1},
     {{P::A_COMPLETE, P::A_AS_WAITING_CAR}, P::kStay, P::DT_L1_L2},
     {{P::A_COMPLETE, P::A_AS_WAITING_CAR}, P::kStay, P::DT_L2},
     {{P::A_COMPLETE}, P::ST_WAITING_CAR, -1}},
    // ST_OVERLAPPED_CAR
    {{{P::A_L2OFF_E, P::A_COMPLETE, P::A_PROMOTE}, P::ST_L1, -1},
     {{P::A_END}, P::kStay, -1},
     {{P::A_COMPLETE, P::A_PROMOTE, P::A_L1OFF_E, P::A_L2ON_E}, P::ST_L2, -1},
     {{P::A_L2OFF_E, P::A_COMPLETE, P::A_PROMOTE, P::A_L2ON_FROM_L1ON_E, P::A_L1OFF_E, P::A_L2OFF_E},
      P::ST_WAITING_EMPTY_ROAD, -1}},
    // ST_LOST: CPathDetector::HandleLost
    {{{P::A_END}, P::kStay, -1}, {{P::A_END}, P::kStay, -1}, {{P::A_END}, P::kStay, -1}, {{P::A_END}, P::kStay, -1}},
    // ST_L2_REVERSE
    {{{P::A_LOG_L2_REVERSE_UNEXPECTED, P::A_ABORT}, P::ST_LOST, -1},
     {{P::A_L1ON_E}, P::ST_L2_L1_REVERSE, -1},
     {{P::A_END}, P::kStay, -1},
     {{P::A_ABORT}, P::ST_WAITING_CAR, -1}},
    // ST_L2_L1_REVERSE
    {{{P::A_L2OFF_E}, P::ST_L1_REVERSE, -1},
     {{P::A_END}, P::kStay, -1},
     {{P::A_ABORT, P::A_AS_WAITING_CAR}, P::kStay, P::DT_L2},
     {{P::A_ABORT}, P::ST_WAITING_CAR, -1}},
    // ST_L1_REVERSE
    {{{P::A_END}, P::kStay, -1},
     {{P::A_NEW_O, P::A_L2ON_O}, P::ST_OVERLAPPED_CAR_REVERSE, -1},
     {{P::A_L1OFF_E, P::A_COMPLETE_OR_LOST, P::A_AS_WAITING_CAR}, P::kStay, P::DT_L2},
     {{P::A_L1OFF_E}, P::ST_WAITING_EMPTY_ROAD_REVERSE, -1}},
    // ST_WAITING_EMPTY_ROAD_REVERSE
    {{{P::A_COMPLETE_OR_LOST, P::A_AS_WAITING_CAR}, P::kStay, P::DT_L1},
     {{P::A_COMPLETE_OR_LOST, P::A_AS_WAITING_CAR}, P::kStay, P::DT_L1_L2},
     {{P::A_COMPLETE_OR_LOST, P::A_AS_WAITING_CAR}, P::kStay, P::DT_L2},
     {{P::A_COMPLETE}, P::ST_WAITING_CAR, -1}},
    // ST_OVERLAPPED_CAR_REVERSE
    {{{P::A_L2OFF_O, P::A_COMPLETE_OR_LOST, P::A_PROMOTE}, P::ST_L1_REVERSE, -1},
     {{P::A_END}, P::kStay, -1},
     {{P::A_COMPLETE_OR_LOST, P::A_PROMOTE}, P::ST_L2_REVERSE, -1},
     {{P::A_ABORT}, P::ST_WAITING_CAR, -1}},
};
// clang-format on

}  // namespace

CSpeedDetector::CSpeedDetector() = default;

CSpeedDetector::~CSpeedDetector() = default;

bool CSpeedDetector::Initialize(IDetectorHost* host, const uint8_t* record, size_t size, const char* reserved1)
{
    aScopedLock lock(lock_);
    host_ = host;
    const int32_t unitId = host != nullptr ? host->GetUnitId() : -1;
    // The record must have at least kWireSizeV3 bytes; what follows them is not read.
    if (record == nullptr || size < CSpeedDetectorData::kWireSizeV3 ||
        !data_.FromWire(record, CSpeedDetectorData::kWireSizeV3, unitId)) {
        aLog::Error("CSpeedDetector::Initialize: not a speed detector record (%d bytes)", static_cast<int32_t>(size));
        return false;
    }
    // The regions are computed before the base Initialize, which is given data_ with the regions
    // already filled in.
    CalculateLoopsRegion(data_.GetCoordinates(), data_.GetLength());
    data_.GetFirstLoop().SetRegion(l1_.GetRegion());
    data_.GetSecondLoop().SetRegion(l2_.GetRegion());
    name_ = aString::Format("Detc %d spd:", data_.GetId());
    // The list is emptied first, so a repeated Initialize doesn't enter the loops twice.
    loops_.RemoveAll();
    loops_.AddTail(&l2_);
    loops_.AddTail(&l1_);
    name_ = aString::Format("Dect %d spd (%d,%d):", data_.GetId(), l1_.GetId(), l2_.GetId());
    CLogicalDetector::Initialize(&data_);
    // Leaving here skips the summary, the first real-time value and the setting of initialized_.
    if (!ParseReserved1(reserved1))
        return false;
    if (data_.GetSummariesPeriod() > 0) {
        // The countdown starts again with a full period on each Initialize, while a summary that
        // already exists is kept.
        minutesToSummary_ = data_.GetSummariesPeriod();
        if (summary_ == nullptr)
            summary_ = CreateSummary(unitId, data_.GetId(), data_.GetType());
    }
    CRealTimeInfoSpeed* info = new CRealTimeInfoSpeed();
    // The time is cut to whole milliseconds: 1234567 microseconds become 1234000.
    info->SetInfo(unitId, data_.GetId(), data_.GetType(), platform::NowMicroseconds() / 1000 * 1000);
    // Until the first vehicle is reported, the value reads wrong way with speed and length not
    // measured.
    info->SetVehicleValues(true, -1, -1);
    // A query may still hold its own reference to the old value, so it is released and not
    // deleted.
    if (currentInfo_ != nullptr)
        currentInfo_->Release();
    currentInfo_ = info;
    initialized_ = true;
    aLog::Message("%s Loops(%d,%d) Initialized", name_.CStr(), l1_.GetId(), l2_.GetId());
    return true;
}

// Returns false when there is no current event or when the passage is dropped, and true once it
// has been reported. Whenever there was an event, it is deleted and currentEvent_ is null
// afterwards.
bool CSpeedDetector::CompleteEvent(int64_t time)
{
    aScopedLock lock(lock_);
    CDetectorPathEvent* event = GetCurrentEvent();
    if (event == nullptr)
        return false;
    // The last record exists only after the first reported passage.
    if (event->IsWrongWay() && lastRecord_ != nullptr && !lastRecord_->GetWrongWay()) {
        // The record keeps seconds and microseconds apart, so they are joined again before
        // subtracting. A last passage 2000000 microseconds before this one gives a gap of 2000 ms.
        const int64_t last = MakeTime64(lastRecord_->GetTimestamp(), lastRecord_->GetTimestampUSec());
        const int64_t gapMs = (time - last) / 1000;
        // Only a wrong-way passage soon after a right-way one is dropped, and a gap equal to the
        // minimum is still reported. Two wrong-way passages in a row are not filtered.
        if (gapMs < kMinPrevCarDiffDirTimeMs) {
            aLog::Message("Time previous Car 'Dir:Ok' and Current 'Dir:Ko' is too short %d ms. Ignore movement "
                          "MIN_PREV_CAR_DIFF_DIR_TIME:%d  Last(%s) Now(%s)",
                          static_cast<int32_t>(gapMs), kMinPrevCarDiffDirTimeMs, FormatTimeOfDay(last).CStr(),
                          FormatTimeOfDay(time).CStr());
            delete currentEvent_;
            currentEvent_ = nullptr;
            return false;
        }
    }
    // Both calls are given the event, so they have to come before it is deleted.
    HandleInfoChange(event, time);
    HandleIncDecision(event);
    delete currentEvent_;
    currentEvent_ = nullptr;
    return true;
}

CRealTimeInfo* CSpeedDetector::CreateRTInfo(CDetectorEvent* detectorEvent, int64_t time)
{
    CDetectorPathEvent* event = static_cast<CDetectorPathEvent*>(detectorEvent);
    if (event == nullptr)
        return nullptr;
    // Measuring comes first, because the check below and the reported values read the event's
    // speed.
    if (data_.GetCalculateMetrics())
        CalculateVehicleValues(event);
    // A wrong-way passage without a measured speed gives no value. A right-way one is still
    // reported, with speed -1.
    if (event->IsWrongWay() && event->GetSpeed() < 0) {
        aLog::Warning("%s CreateRTInfo, Invalid wrong way event, null speed", name_.CStr());
        return nullptr;
    }
    aLog::Message("SpeedCreateRTInfo speed:%d length:%d wrongWay:%s", event->GetSpeed(), event->GetLength(),
                  event->IsWrongWay() ? "YES" : "NO");
    CRealTimeInfoSpeed* info = new CRealTimeInfoSpeed();
    info->SetInfo(host_ != nullptr ? host_->GetUnitId() : -1, data_.GetId(), data_.GetType(), time);
    info->SetVehicleValues(event->IsWrongWay(), event->GetSpeed(), event->GetLength());
    return info;
}

CDetectorPathEvent* CSpeedDetector::NewEvent(const CFrame& /*frame*/) { return new CDetectorSpeedEvent(this); }

// Picks the entry for state and input, and ignores an input outside the four columns. In ST_L2,
// for example, DT_L1_L2 means L1 is occupied again while the first vehicle is still on L2: A_NEW_O
// and A_L1ON_O are selected and the state becomes ST_OVERLAPPED_CAR.
void CSpeedDetector::Run(int32_t state, const CFrame& frame, int32_t input)
{
    if (input >= 0 && input < kInputCount)
        RunTransition(kSpeedTable[state][input], frame);
}

// This detector has no light to copy into the summary or to follow on each frame, and it takes no
// pictures, so these hooks do nothing.
void CSpeedDetector::InitializeSummary(CSummary* /*summary*/) {}
void CSpeedDetector::HandleSpecificFrameInfo(const CFrame& /*frame*/) {}
void CSpeedDetector::HandleIncDecision(CDetectorPathEvent* /*event*/) {}
void CSpeedDetector::ReserveFrame(int32_t, const CFrame&, bool, bool) {}
// With the setting off, kinds 0 and 1 do without metrics, while another kind, such as 2, still
// needs them.
bool CSpeedDetector::RequiresMetrics(int32_t kind) const { return data_.GetCalculateMetrics() || (kind != 0 && kind != 1); }

void CSpeedDetector::HandleWaitingCar(const CFrame& f, int32_t i) { Run(ST_WAITING_CAR, f, i); }
void CSpeedDetector::HandleL1(const CFrame& f, int32_t i) { Run(ST_L1, f, i); }
void CSpeedDetector::HandleL1L2(const CFrame& f, int32_t i) { Run(ST_L1_L2, f, i); }
void CSpeedDetector::HandleL2(const CFrame& f, int32_t i) { Run(ST_L2, f, i); }
// When only L2 remains occupied, the entry completes the first vehicle before A_PROMOTE, and the
// L1-off and L2-on actions that follow then apply to the second one.
void CSpeedDetector::HandleOverlappedCar(const CFrame& f, int32_t i) { Run(ST_OVERLAPPED_CAR, f, i); }
// Reached when both loops are clear after a forward passage. Each of the four inputs completes the
// vehicle, so the report comes with the next input handled here.
void CSpeedDetector::HandleWaitingEmptyRoad(const CFrame& f, int32_t i) { Run(ST_WAITING_EMPTY_ROAD, f, i); }
// The reverse rows are entered from ST_WAITING_CAR when L2 alone is occupied first. From here
// DT_L1 is unexpected: it is logged and the passage is aborted.
void CSpeedDetector::HandleL2Reverse(const CFrame& f, int32_t i) { Run(ST_L2_REVERSE, f, i); }
void CSpeedDetector::HandleL2L1Reverse(const CFrame& f, int32_t i) { Run(ST_L2_L1_REVERSE, f, i); }
void CSpeedDetector::HandleL1Reverse(const CFrame& f, int32_t i) { Run(ST_L1_REVERSE, f, i); }
void CSpeedDetector::HandleOverlappedCarReverse(const CFrame& f, int32_t i) { Run(ST_OVERLAPPED_CAR_REVERSE, f, i); }
// The reverse counterpart of the empty-road state: DT_NONE uses A_COMPLETE, while an occupied loop
// uses A_COMPLETE_OR_LOST and then handles the same input as a waiting one.
void CSpeedDetector::HandleWaitingEmptyRoadReverse(const CFrame& f, int32_t i)
{
    Run(ST_WAITING_EMPTY_ROAD_REVERSE, f, i);
}
