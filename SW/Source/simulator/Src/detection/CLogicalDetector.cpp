/*
 * Turns a detector's events into state that callers can ask for. HandleInfoChange builds a
 * real-time info from an event, feeds it to the running summary, keeps it as the current one and
 * sends its record to the host when that option is on. IsSummaryDue counts the minutes of the
 * period, and ConcludeSummary hands out the finished summary and starts a new one. Current info
 * and summary are swapped under lock_.
 */
#include "CLogicalDetector.h"

#include <cmath>

#include "CDetectorEvent.h"
#include "CLogicalDetectorData.h"
#include "CLoop.h"
#include "CRealTimeInfo.h"
#include "CRealTimeInfoData.h"
#include "CRealTimeInfoMsgE.h"
#include "CSummaryPresence.h"
#include "CSummaryQueue.h"
#include "CSummaryRedLight.h"
#include "CSummarySpeed.h"
#include "IDetectorHost.h"
#include "UnitRoutines.h"
#include "aLog.h"
#include "aScopedLock.h"
#include "platform/Clock.h"

CLogicalDetector::CLogicalDetector()
    : host_(nullptr), record_(nullptr), currentInfo_(nullptr), summary_(nullptr), minutesToSummary_(-1),
      lastMinute_(-1), direction_(false), anglePercentage_(-1), currentEvent_(nullptr), lastRecord_(nullptr),
      areSummariesEnabled_(false), areIncidencesEnabled_(false), sendSummaries_(false), sendIncidences_(false),
      sendRealTimeInformation_(false)
{
    // Makes First return a reference of its own, which is why the destructor and AddIncidence
    // release what they get from it.
    incidences_.SetAddRefOnGet(true);
}

CLogicalDetector::~CLogicalDetector()
{
    if (currentInfo_ != nullptr)
        currentInfo_->Release();
    if (summary_ != nullptr)
        summary_->Release();
    delete currentEvent_;
    delete lastRecord_;
    // First hands a reference of its own; Remove releases the collection's.
    while (ICollectionItem* incidence = incidences_.First()) {
        incidences_.Remove(incidence);
        incidence->Release();
    }
    loops_.RemoveAll();
}

int32_t CLogicalDetector::GetId() const { return record_ != nullptr ? record_->GetId() : -1; }

int32_t CLogicalDetector::GetDetectorType() const { return record_ != nullptr ? record_->GetType() : -1; }

bool CLogicalDetector::HasNoSummaries() const
{
    const int32_t type = GetDetectorType();
    return type == CLogicalDetectorData::kTypeRedLight || type == CLogicalDetectorData::kTypeStoppedCar;
}

int32_t CLogicalDetector::GetSummariesPeriod() const { return record_ != nullptr ? record_->GetSummariesPeriod() : 0; }

void CLogicalDetector::GetEngineLoops(aList<CLoop*>& loops) const
{
    for (CLoop* loop : loops_)
        loops.AddTail(loop);
}

aString CLogicalDetector::GetName() const { return name_; }

int32_t CLogicalDetector::CurrentMinute()
{
    platform::LocalTime local = {};
    platform::ToLocalTime(platform::NowSeconds(), local);
    return local.minute;
}

// Compares the midpoint of points 1 and 2 with that of points 3 and 4. The result runs from 100
// for a vertical line to 0 for a level one: dx = 0 gives 100, dx = dy = 80 gives 50. A dy of 0 is
// set apart to avoid dividing by zero. Initialize must have stored record_ first.
void CLogicalDetector::ComputeAngle()
{
    const CRegion& r = record_->GetCoordinates();
    const int32_t dx = (r.GetX3() + r.GetX4() - r.GetX1() - r.GetX2()) / 2;
    const int32_t dy = (r.GetY3() + r.GetY4() - r.GetY1() - r.GetY2()) / 2;
    if (dy == 0)
        anglePercentage_ = 0;
    else
        anglePercentage_ = static_cast<int32_t>(
            100.0 - std::atan(std::fabs(static_cast<double>(dx) / dy)) / (std::acos(-1.0) / 2.0) * 100.0);
    direction_ = dy < 0;
}

void CLogicalDetector::Initialize(CLogicalDetectorData* record)
{
    record_ = record;
    SetTaskFlags(record->GetAreSummariesEnabled(), record->GetAreIncidencesEnabled(), record->GetSendSummaries(),
                 record->GetSendIncidences(), record->GetSendRealTimeInformation());
    ComputeAngle();
    const int32_t p = record->GetSummariesPeriod();
    if (p > 0) {
        const int32_t minute = CurrentMinute();
        // Aligns the first summary with the clock. At minute 22 a period of 60 or more waits 38
        // minutes to the full hour, and a period of 15 waits 15 - 7 = 8, to minute 30; a shorter
        // period not divisible by 5 simply runs its full length.
        if (p >= 60)
            minutesToSummary_ = 60 - minute;
        else if (p % 5 == 0)
            minutesToSummary_ = p - minute % p;
        else
            minutesToSummary_ = p;
    }
    aLog::Verbose("%s Initialize LogicalDetector PeriodSummaries:%d PendingSumTime:%d", name_.CStr(), p,
                  minutesToSummary_);
}

void CLogicalDetector::SetTaskFlags(bool areSummariesEnabled, bool areIncidencesEnabled, bool sendSummaries,
                                    bool sendIncidences, bool sendRealTimeInformation)
{
    // The atomics serve readers that don't take the lock; the record is updated under it so that
    // both show the same options.
    areSummariesEnabled_.store(areSummariesEnabled);
    areIncidencesEnabled_.store(areIncidencesEnabled);
    sendSummaries_.store(sendSummaries);
    sendIncidences_.store(sendIncidences);
    sendRealTimeInformation_.store(sendRealTimeInformation);
    aScopedLock lock(lock_);
    if (record_ != nullptr) {
        record_->SetAreSummariesEnabled(areSummariesEnabled);
        record_->SetAreIncidencesEnabled(areIncidencesEnabled);
        record_->SetSendSummaries(sendSummaries);
        record_->SetSendIncidences(sendIncidences);
        record_->SetSendRealTimeInformation(sendRealTimeInformation);
    }
}

void CLogicalDetector::HandleInfoChange(CDetectorEvent* event, int64_t time)
{
    aScopedLock lock(lock_);
    event->SetTime(time);
    aLog::Message("%s HandleInfoChange (time:%s)", name_.CStr(), FormatTimeOfDay(time).CStr());
    CRealTimeInfo* info = CreateRTInfo(event, time);
    if (info == nullptr) {
        aLog::Warning("%s HandleInfoChange NULL RTINFO", name_.CStr());
        return;
    }
    // A detector whose initialisation stopped before its summary existed has none to update.
    if (GetSummariesPeriod() > 0 && summary_ != nullptr) {
        // Needs the old and the new info together, so it runs before currentInfo_ is released; the
        // old one can still be null.
        summary_->Update(currentInfo_, info);
        aLog::Message("Summary : %s", summary_->ToString().CStr());
    }
    if (currentInfo_ != nullptr)
        currentInfo_->Release();
    currentInfo_ = info;
    delete lastRecord_;
    lastRecord_ = new CRealTimeInfoData();
    info->FillData(*lastRecord_);
    if (SendsRealTimeInformation()) {
        if (host_ != nullptr)
            host_->SendMessage(new CRealTimeInfoMsgE(*lastRecord_, static_cast<uint32_t>(host_->GetUnitId())));
    } else {
        aLog::Message("%s HandleInfoChange No SendRealTimeinfo (option deactivated)", name_.CStr());
    }
}

CRealTimeInfo* CLogicalDetector::GetCurrentRTInfo()
{
    aScopedLock lock(lock_);
    if (currentInfo_ == nullptr)
        return nullptr;
    aLog::Message("%s GetCurrentRTInfo", name_.CStr());
    // Added under the lock, so HandleInfoChange can't drop the last reference in between; the
    // caller has to release it.
    currentInfo_->AddRef();
    return currentInfo_;
}

uint32_t CLogicalDetector::GetLoopsState()
{
    aScopedLock lock(lock_);
    uint32_t state = 0;
    // The first loop ends up in the highest used bit: three loops with the first and third
    // occupied give binary 101, which is 5.
    for (CLoop* loop : loops_)
        state = (state << 1) | (loop->IsOccupied() ? 1u : 0u);
    return state;
}

CSummary* CLogicalDetector::CreateSummary(int32_t unitId, int32_t detectorId, int32_t detectorType)
{
    static const aList<int32_t> noLimits;
    const aList<int32_t>& speeds = host_ != nullptr ? host_->GetDistributionSpeeds() : noLimits;
    const aList<int32_t>& lengths = host_ != nullptr ? host_->GetDistributionLengths() : noLimits;
    CSummary* summary = nullptr;
    switch (detectorType) {
    case 1: summary = new CSummarySpeed(speeds, lengths); break;
    case 2: summary = new CSummaryQueue(); break;
    case 3: summary = new CSummaryPresence(); break;
    case 4: summary = new CSummaryRedLight(speeds, lengths); break;
    default: return nullptr;
    }
    summary->Initialize(unitId, detectorId, detectorType);
    return summary;
}

void CLogicalDetector::RearmSummary(int32_t minute)
{
    // A period of 15 at minute 7 waits 15 - 7 = 8 minutes, back to the quarter hour; at a minute
    // divisible by 5 the full period is used.
    int32_t p = GetSummariesPeriod();
    if (p > 0 && p % 5 == 0 && minute % 5 != 0)
        p = p - minute % p;
    minutesToSummary_ = p;
}

// Counts calls, so it has to be called once a minute, and only for a period above 0: with 0 the
// counter never rises above 0 and each call returns true.
bool CLogicalDetector::IsSummaryDue()
{
    minutesToSummary_ -= 1;
    const int32_t minute = CurrentMinute();
    bool due = false;
    if (minutesToSummary_ <= 0) {
        due = true;
        RearmSummary(minute);
    } else if (!(lastMinute_ == -1 || minute == lastMinute_ + 1 || lastMinute_ == 59)) {
        // The clock jumped: count again from this minute.
        RearmSummary(minute);
    }
    lastMinute_ = minute;
    return due;
}

CSummary* CLogicalDetector::ConcludeSummary()
{
    aScopedLock lock(lock_);
    if (summary_ == nullptr)
        return nullptr;
    // The summary's reference passes to the caller, so nothing is released here. For a type
    // CreateSummary doesn't know, summary_ becomes null.
    CSummary* concluded = summary_;
    concluded->Conclude();
    const int32_t unitId = host_ != nullptr ? host_->GetUnitId() : -1;
    summary_ = CreateSummary(unitId, GetId(), GetDetectorType());
    if (summary_ != nullptr)
        InitializeSummary(summary_);
    aLog::Message("%s Conclude Sumary", name_.CStr());
    return concluded;
}

void CLogicalDetector::AddIncidence(ICollectionItem* incidence)
{
    if (incidence == nullptr)
        return;
    // Holds the collection at two: with two inside, the oldest goes before the new one is added.
    // Remove drops the collection's reference and Release the one First handed out.
    if (incidences_.Count() > 1) {
        ICollectionItem* oldest = incidences_.First();
        if (oldest != nullptr) {
            incidences_.Remove(oldest);
            oldest->Release();
        }
    }
    incidences_.Append(incidence);
}
