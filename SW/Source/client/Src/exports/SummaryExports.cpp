// The Summary_ exports.
#include "CSummary.h"
#include "ExportRules.h"

namespace {

// The list's value at index; 0 after the index rule's line outside the list.
int ListItem(const aList<int32_t>& list, int index)
{
    // The check must come first, because the next line uses the position without testing it. With
    // 4 values, index 9 or -1 ends here with 0.
    if (!InRange(index, list.GetCount())) return 0;
    // FindIndex yields a position in the list, not the value; GetAt then fetches the value at that
    // position.
    return list.GetAt(list.FindIndex(index));
}

}  // namespace

extern "C" {

// Summary_AddRef and Summary_Release work on the count kept in the object itself, so each
// reference a caller takes or is given must be matched by one release.
KELTO_API void Summary_AddRef(KeltoSummary* summary)
{
    Act(summary, __func__, [](CSummary& o) { o.AddRef(); });
}

KELTO_API void Summary_Release(KeltoSummary* summary)
{
    Act(summary, __func__, [](CSummary& o) { o.Release(); });
}

// The summary knows its unit by id only. The handle is looked up in the running system, so this
// depends on System_Initialize having been called.
KELTO_API KeltoUnit* Summary_get_Unit(KeltoSummary* summary)
{
    return Read<KeltoSummary, KeltoUnit*>(summary, __func__, nullptr,
        [](CSummary& o) { return UnitOfSystem(o.GetUnitId()); });
}

KELTO_API int Summary_get_DetectorId(KeltoSummary* summary)
{
    return Read(summary, __func__, 0, [](CSummary& o) { return o.GetDetectorId(); });
}

KELTO_API int Summary_get_DetectorType(KeltoSummary* summary)
{
    return Read(summary, __func__, 0, [](CSummary& o) { return o.GetDetectorType(); });
}

// Begin and end are read by separate calls and passed on unconverted.
KELTO_API int Summary_get_Begin(KeltoSummary* summary)
{
    return Read(summary, __func__, 0, [](CSummary& o) { return o.GetBegin(); });
}

KELTO_API int Summary_get_End(KeltoSummary* summary)
{
    return Read(summary, __func__, 0, [](CSummary& o) { return o.GetEnd(); });
}

KELTO_API int Summary_get_Volume(KeltoSummary* summary)
{
    return Read(summary, __func__, 0, [](CSummary& o) { return o.GetVolume(); });
}

KELTO_API int Summary_get_AvgSpeed(KeltoSummary* summary)
{
    return Read(summary, __func__, 0, [](CSummary& o) { return o.GetAvgSpeed(); });
}

KELTO_API int Summary_get_AvgLength(KeltoSummary* summary)
{
    return Read(summary, __func__, 0, [](CSummary& o) { return o.GetAvgLength(); });
}

KELTO_API int Summary_get_AvgHeadway(KeltoSummary* summary)
{
    return Read(summary, __func__, 0, [](CSummary& o) { return o.GetAvgHeadway(); });
}

// Gives the bound for Summary_get_SpeedsDistribution_Item. A count of 0 can mean an empty list or
// a refused handle; a loop up to the count does nothing in both cases.
KELTO_API int Summary_get_SpeedsDistribution_Count(KeltoSummary* summary)
{
    return Read(summary, __func__, 0, [](CSummary& o) { return o.GetSpeedsDistribution().GetCount(); });
}

// A returned 0 may be a stored value or the answer to a bad index, so callers should stay within
// the count instead of looking for a 0 to end the loop.
KELTO_API int Summary_get_SpeedsDistribution_Item(KeltoSummary* summary, int index)
{
    return Read(summary, __func__, 0, [&](CSummary& o) { return ListItem(o.GetSpeedsDistribution(), index); });
}

KELTO_API int Summary_get_LengthsDistribution_Count(KeltoSummary* summary)
{
    return Read(summary, __func__, 0, [](CSummary& o) { return o.GetLengthsDistribution().GetCount(); });
}

// The index is captured by reference, which is sound because the lambda runs before this call
// returns.
KELTO_API int Summary_get_LengthsDistribution_Item(KeltoSummary* summary, int index)
{
    return Read(summary, __func__, 0, [&](CSummary& o) { return ListItem(o.GetLengthsDistribution(), index); });
}

KELTO_API int Summary_get_OccupationsDistribution_Count(KeltoSummary* summary)
{
    return Read(summary, __func__, 0, [](CSummary& o) { return o.GetOccupationsDistribution().GetCount(); });
}

KELTO_API int Summary_get_OccupationsDistribution_Item(KeltoSummary* summary, int index)
{
    return Read(summary, __func__, 0, [&](CSummary& o) { return ListItem(o.GetOccupationsDistribution(), index); });
}

// The limits form a list of their own with its own count; do not take the count of the speeds
// distribution for it.
KELTO_API int Summary_get_SpeedsUpperLimit_Count(KeltoSummary* summary)
{
    return Read(summary, __func__, 0, [](CSummary& o) { return o.GetSpeedsUpperLimit().GetCount(); });
}

KELTO_API int Summary_get_SpeedsUpperLimit_Item(KeltoSummary* summary, int index)
{
    return Read(summary, __func__, 0, [&](CSummary& o) { return ListItem(o.GetSpeedsUpperLimit(), index); });
}

KELTO_API int Summary_get_LengthsUpperLimit_Count(KeltoSummary* summary)
{
    return Read(summary, __func__, 0, [](CSummary& o) { return o.GetLengthsUpperLimit().GetCount(); });
}

// Checked against the limits list itself, so an index that fits the lengths distribution is still
// refused if this list is shorter.
KELTO_API int Summary_get_LengthsUpperLimit_Item(KeltoSummary* summary, int index)
{
    return Read(summary, __func__, 0, [&](CSummary& o) { return ListItem(o.GetLengthsUpperLimit(), index); });
}

KELTO_API int Summary_get_OccupationsUpperLimit_Count(KeltoSummary* summary)
{
    return Read(summary, __func__, 0, [](CSummary& o) { return o.GetOccupationsUpperLimit().GetCount(); });
}

// ListItem receives the list by const reference and only reads it, so the summary is unchanged by
// the call.
KELTO_API int Summary_get_OccupationsUpperLimit_Item(KeltoSummary* summary, int index)
{
    return Read(summary, __func__, 0, [&](CSummary& o) { return ListItem(o.GetOccupationsUpperLimit(), index); });
}

}  // extern "C"
