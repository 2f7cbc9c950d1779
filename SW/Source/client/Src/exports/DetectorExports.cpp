// The Detector_ exports: what every kind of detector has.
#include "CLogicalDetector.h"
#include "ExportRules.h"

namespace {

// read(record) of a detector handle that is not null.
template <class Reader>
int RecordValue(KeltoDetector* detector, const char* exportName, Reader&& read)
{
    // The record is reached through GetData and dereferenced at once, so a detector must have its
    // record before its handle is given out. The 0 makes the result an int and is also what a null
    // handle gives.
    return ::Read(detector, exportName, 0,
                  [&](CLogicalDetector& d) { return read(*CLogicalDetector::GetData(&d)); });
}

// A task flag: the five may change after loading, so they are read under the detector's lock.
template <class Flag>
int TaskFlag(KeltoDetector* detector, const char* exportName, Flag flag)
{
    // The flag is a pointer to member, so one helper serves all five exports: .* picks the named
    // bool out of what GetTasks returns, and Truth makes it 0 or 1.
    return ::Read(detector, exportName, 0, [&](CLogicalDetector& d) { return Truth(d.GetTasks().*flag); });
}

}  // namespace

extern "C" {

KELTO_API void Detector_AddRef(KeltoDetector* detector)
{
    Act(detector, __func__, [](CLogicalDetector& d) { d.AddRef(); });
}

// Gives back a reference taken with Detector_AddRef; the handle is not to be used once the
// caller's last reference is gone.
KELTO_API void Detector_Release(KeltoDetector* detector)
{
    Act(detector, __func__, [](CLogicalDetector& d) { d.Release(); });
}

KELTO_API KeltoUnit* Detector_get_Unit(KeltoDetector* detector)
{
    // The template arguments are spelled out because a bare nullptr would make Result deduce as
    // std::nullptr_t instead of a unit handle.
    return Read<KeltoDetector, KeltoUnit*>(detector, __func__, nullptr, [](CLogicalDetector& d) {
        // The record holds a unit id, not a pointer, so each call looks the unit up afresh and can
        // give null when the system no longer knows the id.
        return UnitOfSystem(CLogicalDetector::GetData(&d)->GetUnitId());
    });
}

KELTO_API int Detector_get_Id(KeltoDetector* detector)
{
    return RecordValue(detector, __func__, [](CLogicalDetectorData& r) { return r.GetId(); });
}

KELTO_API int Detector_get_Type(KeltoDetector* detector)
{
    return RecordValue(detector, __func__, [](CLogicalDetectorData& r) { return r.GetType(); });
}

KELTO_API int Detector_get_AreIncidencesEnabled(KeltoDetector* detector)
{
    return TaskFlag(detector, __func__, &CLogicalDetector::STasks::areIncidencesEnabled);
}

KELTO_API int Detector_get_AreSummariesEnabled(KeltoDetector* detector)
{
    return TaskFlag(detector, __func__, &CLogicalDetector::STasks::areSummariesEnabled);
}

KELTO_API int Detector_get_SendRealTimeInformation(KeltoDetector* detector)
{
    return TaskFlag(detector, __func__, &CLogicalDetector::STasks::sendRealTimeInformation);
}

KELTO_API int Detector_get_SendIncidences(KeltoDetector* detector)
{
    return TaskFlag(detector, __func__, &CLogicalDetector::STasks::sendIncidences);
}

KELTO_API int Detector_get_SendSummaries(KeltoDetector* detector)
{
    return TaskFlag(detector, __func__, &CLogicalDetector::STasks::sendSummaries);
}

KELTO_API int Detector_get_SummariesPeriod(KeltoDetector* detector)
{
    // The period is read from the record, not from the task set, which is where the five flags
    // come from.
    return RecordValue(detector, __func__, [](CLogicalDetectorData& r) { return r.GetSummariesPeriod(); });
}

KELTO_API KeltoRegion* Detector_get_Coordinates(KeltoDetector* detector)
{
    return Read<KeltoDetector, KeltoRegion*>(detector, __func__, nullptr, [](CLogicalDetector& d) {
        // Taking the address works because GetCoordinates returns a reference; the handle points
        // at that region and no copy is made here.
        return ToHandle(&CLogicalDetector::GetData(&d)->GetCoordinates());
    });
}

KELTO_API int Detector_get_LoopsCoordinates_Count(KeltoDetector* detector)
{
    return Read(detector, __func__, 0, [](CLogicalDetector& d) { return d.GetLoopsCount(); });
}

KELTO_API KeltoRegion* Detector_get_LoopsCoordinates_Item(KeltoDetector* detector, int index)
{
    // The explicit return type is needed because one branch returns nullptr and the other a
    // handle, which the compiler could not merge by itself.
    return Read<KeltoDetector, KeltoRegion*>(detector, __func__, nullptr, [&](CLogicalDetector& d) -> KeltoRegion* {
        // With 3 loops, positions 0 to 2 pass; 3 or -1 logs the range error and gives null.
        if (!InRange(index, d.GetLoopsCount())) return nullptr;
        return ToHandle(d.GetLoopCoordinates(index));
    });
}

}  // extern "C"
