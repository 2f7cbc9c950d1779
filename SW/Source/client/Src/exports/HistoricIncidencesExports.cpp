// The HistoricIncidences_ exports.
#include "CHistoricIncidences.h"
#include "CIncidence.h"
#include "ExportRules.h"

extern "C" {

// Turns flat C calls on a history handle into calls on a CHistoricIncidences, which holds the
// cursor between calls. A caller places the cursor with one of the moves, then fetches the item
// under it with HistoricIncidences_get_Current. Moves to either end go through Act and report
// nothing; single steps go through Read and answer 1 or 0.
KELTO_API void HistoricIncidences_MoveFirst(KeltoHistoricIncidences* historic)
{
    Act(historic, __func__, [](CHistoricIncidences& h) { h.MoveFirst(); });
}

KELTO_API void HistoricIncidences_MoveLast(KeltoHistoricIncidences* historic)
{
    Act(historic, __func__, [](CHistoricIncidences& h) { h.MoveLast(); });
}

KELTO_API int HistoricIncidences_MoveNext(KeltoHistoricIncidences* historic)
{
    return Read(historic, __func__, 0, [](CHistoricIncidences& h) { return Truth(h.MoveNext()); });
}

KELTO_API int HistoricIncidences_MovePrevious(KeltoHistoricIncidences* historic)
{
    return Read(historic, __func__, 0, [](CHistoricIncidences& h) { return Truth(h.MovePrevious()); });
}

// Both numbers reach the object unchanged, type before id; as both are ints, swapped arguments
// would still compile.
KELTO_API void HistoricIncidences_SetFilter(KeltoHistoricIncidences* historic, int detectorType, int detectorId)
{
    Act(historic, __func__, [&](CHistoricIncidences& h) { h.SetFilter(detectorType, detectorId); });
}

KELTO_API KeltoIncidence* HistoricIncidences_get_Current(KeltoHistoricIncidences* historic)
{
    // The historic holds only CIncidence items; the reference GetCurrent added goes to the caller.
    return Read<KeltoHistoricIncidences, KeltoIncidence*>(historic, __func__, nullptr,
        [](CHistoricIncidences& h) { return ToHandle(static_cast<CIncidence*>(h.GetCurrent())); });
}

}  // extern "C"
