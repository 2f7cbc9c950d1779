/*
 * Gives the detector kinds their common ground: the wire read, the task flags and the region
 * lookup, all working on the record that the derived object passed in. A kind's SetData calls
 * ReadRecord first, and some kinds then log their loops through FormatLoop. Later loop queries end
 * in RegionOf.
 */
#include "CLogicalDetector.h"

#include "CLoopData.h"
#include "aLog.h"
#include "aScopedLock.h"

CLogicalDetector::CLogicalDetector(CLogicalDetectorData* record) : record_(record) {}

CLogicalDetector::~CLogicalDetector() {}

int32_t CLogicalDetector::GetId() const { return record_->GetId(); }

CLogicalDetectorData* CLogicalDetector::GetData(CLogicalDetector* detector)
{
    return detector == nullptr ? nullptr : detector->record_;
}

// One lock spans the five writes, and GetTasks takes the same lock, so a reader cannot get a mix
// of two settings.
void CLogicalDetector::SetTasks(const STasks& tasks)
{
    aScopedLock lock(tasksLock_);
    record_->SetAreSummariesEnabled(tasks.areSummariesEnabled);
    record_->SetAreIncidencesEnabled(tasks.areIncidencesEnabled);
    record_->SetSendSummaries(tasks.sendSummaries);
    record_->SetSendIncidences(tasks.sendIncidences);
    record_->SetSendRealTimeInformation(tasks.sendRealTimeInformation);
}

CLogicalDetector::STasks CLogicalDetector::GetTasks() const
{
    aScopedLock lock(tasksLock_);
    STasks tasks;
    tasks.areSummariesEnabled = record_->GetAreSummariesEnabled();
    tasks.areIncidencesEnabled = record_->GetAreIncidencesEnabled();
    tasks.sendSummaries = record_->GetSendSummaries();
    tasks.sendIncidences = record_->GetSendIncidences();
    tasks.sendRealTimeInformation = record_->GetSendRealTimeInformation();
    return tasks;
}

// Loops without a region share the one emptyRegion_, so the pointer stays valid only as long as
// the detector.
CRegion* CLogicalDetector::RegionOf(CLoopData& loop)
{
    CRegion* region = loop.GetRegion();
    return region != nullptr ? region : &emptyRegion_;
}

bool CLogicalDetector::ReadRecord(const char* kindName, int32_t unitId, const uint8_t* record, size_t size)
{
    if (record != nullptr && record_->FromWire(record, size, unitId)) return true;
    // The type byte is read only if the record reaches it: with size equal to kOffsetType the
    // index would be one past the end, so -1 is logged.
    int32_t type = record != nullptr && size > CLogicalDetectorData::kOffsetType
                       ? record[CLogicalDetectorData::kOffsetType]
                       : -1;
    aLog::Error("Unit %d, %s SetData: record refused (type %d, %u bytes)", unitId, kindName, type,
                static_cast<unsigned>(record != nullptr ? size : 0));
    return false;
}

aString CLogicalDetector::FormatLoop(const CLoopData& loop)
{
    // A static method cannot reach emptyRegion_, so a local region supplies the zeros and must
    // live until Format returns.
    CRegion none;
    const CRegion* region = loop.GetRegion() != nullptr ? loop.GetRegion() : &none;
    return aString::Format("%d,%d  %d,%d  %d,%d  %d,%d", region->GetX1(), region->GetY1(), region->GetX2(),
                           region->GetY2(), region->GetX3(), region->GetY3(), region->GetX4(), region->GetY4());
}
