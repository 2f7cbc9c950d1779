// The HistoricSummaries_ exports.
#include "CHistoricSummaries.h"
#include "CSummary.h"
#include "ExportRules.h"

extern "C" {

// Lets a C caller walk a unit's past summaries through a cursor held by the CHistoricSummaries
// behind the handle. The moves and the filter change that object, and
// HistoricSummaries_get_Current reads from it, so callers sharing a handle also share its
// position.
KELTO_API void HistoricSummaries_MoveFirst(KeltoHistoricSummaries* historic)
{
    Act(historic, __func__, [](CHistoricSummaries& h) { h.MoveFirst(); });
}

KELTO_API void HistoricSummaries_MoveLast(KeltoHistoricSummaries* historic)
{
    Act(historic, __func__, [](CHistoricSummaries& h) { h.MoveLast(); });
}

// 0 is both the answer to a failed step and the fallback given to Read, so a loop on this result
// stops in either case.
KELTO_API int HistoricSummaries_MoveNext(KeltoHistoricSummaries* historic)
{
    return Read(historic, __func__, 0, [](CHistoricSummaries& h) { return Truth(h.MoveNext()); });
}

KELTO_API int HistoricSummaries_MovePrevious(KeltoHistoricSummaries* historic)
{
    return Read(historic, __func__, 0, [](CHistoricSummaries& h) { return Truth(h.MovePrevious()); });
}

KELTO_API void HistoricSummaries_SetFilter(KeltoHistoricSummaries* historic, int detectorType, int detectorId)
{
    Act(historic, __func__, [&](CHistoricSummaries& h) { h.SetFilter(detectorType, detectorId); });
}

KELTO_API KeltoSummary* HistoricSummaries_get_Current(KeltoHistoricSummaries* historic)
{
    // The historic holds only CSummary items; the reference GetCurrent added goes to the caller.
    return Read<KeltoHistoricSummaries, KeltoSummary*>(historic, __func__, nullptr,
        [](CHistoricSummaries& h) { return ToHandle(static_cast<CSummary*>(h.GetCurrent())); });
}

}  // extern "C"
