/*
 * Watches one loop over the detector's region and reports when it becomes occupied or free.
 * Initialize builds the loop from the wire record and puts a first, unoccupied state in
 * currentInfo_. After that, HandleFrame feeds each frame to the loop and, on a relevant change,
 * stores the state in status_ and passes an event to HandleInfoChange. CreateRTInfo reads status_
 * and not the event, so status_ must be up to date first. Initialize and HandleFrame both hold
 * lock_.
 */
#include "CPresenceDetector.h"

#include <cstring>

#include "CDetectorPresenceEvent.h"
#include "CFrame.h"
#include "CRealTimeInfoPresence.h"
#include "CSummary.h"
#include "IDetectorHost.h"
#include "aLog.h"
#include "aScopedLock.h"
#include "platform/Clock.h"

CPresenceDetector::CPresenceDetector() : status_(false) {}

CPresenceDetector::~CPresenceDetector()
{
    // The base destructor must not reach the loop after it is gone.
    loops_.RemoveAll();
}

bool CPresenceDetector::Initialize(IDetectorHost* host, const uint8_t* record, size_t size)
{
    aScopedLock lock(lock_);
    host_ = host;
    const int32_t unitId = host != nullptr ? host->GetUnitId() : -1;
    // A local copy, because the loop's region in it is overwritten before parsing and the caller's
    // record is const.
    uint8_t wire[CPresenceDetectorData::kWireSizeV3];
    if (record == nullptr || size < sizeof(wire)) {
        aLog::Error("CPresenceDetector::Initialize: record of %d bytes, %d needed", static_cast<int32_t>(size),
                    static_cast<int32_t>(sizeof(wire)));
        return false;
    }
    // The loop covers the whole region.
    std::memcpy(wire, record, sizeof(wire));
    std::memcpy(wire + CPresenceDetectorData::kOffsetLoopV3, wire + CLogicalDetectorData::kOffsetCoordinatesV3,
                CRegion::kWireSize);
    if (!data_.FromWire(wire, sizeof(wire), unitId)) {
        aLog::Error("CPresenceDetector::Initialize: not a presence detector record");
        return false;
    }
    name_ = aString::Format("Detc %d Prs:", data_.GetId());
    const CRegion* region = data_.GetLoop().GetRegion();
    loop_.Initialize(this, region != nullptr ? *region : CRegion(), 0, 0);
    // Emptied first, so that a second Initialize does not list the loop twice. The list holds a
    // pointer to the member loop_.
    loops_.RemoveAll();
    loops_.AddTail(&loop_);
    name_ = aString::Format("Detc %d Prs (%d):", data_.GetId(), loop_.GetId());
    CLogicalDetector::Initialize(&data_);

    CRealTimeInfoPresence* info = new CRealTimeInfoPresence();
    info->SetInfo(unitId, data_.GetId(), data_.GetType(), platform::NowMicroseconds() / 1000 * 1000);
    info->SetOccupied(false);
    // The info object is reference counted: the old one is released before the pointer is
    // replaced.
    if (currentInfo_ != nullptr)
        currentInfo_->Release();
    currentInfo_ = info;
    // An existing summary is kept when the detector is initialised again.
    if (data_.GetSummariesPeriod() > 0 && summary_ == nullptr)
        summary_ = CreateSummary(unitId, data_.GetId(), data_.GetType());
    aLog::Message("%s Loops(%d) Initialized", name_.CStr(), loop_.GetId());
    return true;
}

void CPresenceDetector::InitializeSummary(CSummary* /*summary*/) {}

void CPresenceDetector::HandleFrame(const CFrame& frame)
{
    aScopedLock lock(lock_);
    loop_.Update(frame);
    const int32_t change = loop_.GetChange();
    // For other change values nothing is reported and status_ stays as it was.
    if (change != 1 && change != 3)
        return;
    status_ = loop_.IsOccupied();
    CDetectorPresenceEvent* event = new CDetectorPresenceEvent(this);
    event->SetOccupied(status_);
    currentEvent_ = event;
    HandleInfoChange(event, frame.GetTime());
    // The event lives only for the duration of HandleInfoChange, so nothing called from there may
    // keep the pointer.
    delete currentEvent_;
    currentEvent_ = nullptr;
    if (summary_ != nullptr)
        aLog::Message("%s Summary %s", name_.CStr(), summary_->ToString().CStr());
    aLog::Message("%s HandleFrame Occ:%d Mov:%d Status:%d Activ:%s", name_.CStr(), loop_.IsOccupied() ? 1 : 0,
                  loop_.IsOccupied() ? 1 : 0, status_ ? 1 : 0, status_ ? "YES" : "NO");
}

CRealTimeInfo* CPresenceDetector::CreateRTInfo(CDetectorEvent* event, int64_t time)
{
    (void)event;
    CRealTimeInfoPresence* info = new CRealTimeInfoPresence();
    info->SetInfo(host_ != nullptr ? host_->GetUnitId() : -1, data_.GetId(), data_.GetType(), time);
    info->SetOccupied(status_);
    return info;
}
