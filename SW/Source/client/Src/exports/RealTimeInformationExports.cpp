// The RealTimeInformation_ exports.
#include "CRealTimeInfo.h"
#include "ExportRules.h"

extern "C" {

// Exposes one CRealTimeInfo, as obtained from Unit_GetRealTimeInformation, to C callers. AddRef
// and Release manage its life, and the getters read one value per call with 0 as the fallback.
// Values are passed on without scaling; truth values go out as 1 or 0.
KELTO_API void RealTimeInformation_AddRef(KeltoRealTimeInformation* information)
{
    Act(information, __func__, [](CRealTimeInfo& o) { o.AddRef(); });
}

KELTO_API void RealTimeInformation_Release(KeltoRealTimeInformation* information)
{
    Act(information, __func__, [](CRealTimeInfo& o) { o.Release(); });
}

// Only the unit's id is stored here, so the handle is found through the running system and cannot
// be had once that system is terminated.
KELTO_API KeltoUnit* RealTimeInformation_get_Unit(KeltoRealTimeInformation* information)
{
    return Read<KeltoRealTimeInformation, KeltoUnit*>(information, __func__, nullptr,
        [](CRealTimeInfo& o) { return UnitOfSystem(o.GetUnitId()); });
}

KELTO_API int RealTimeInformation_get_DetectorId(KeltoRealTimeInformation* information)
{
    return Read(information, __func__, 0, [](CRealTimeInfo& o) { return o.GetDetectorId(); });
}

KELTO_API int RealTimeInformation_get_DetectorType(KeltoRealTimeInformation* information)
{
    return Read(information, __func__, 0, [](CRealTimeInfo& o) { return o.GetDetectorType(); });
}

// Whole seconds only; the remainder is read with RealTimeInformation_get_Timestamp_USeconds. The
// cast fits the value to the int of the C interface, which holds at most 2147483647.
KELTO_API int RealTimeInformation_get_Timestamp_Seconds(KeltoRealTimeInformation* information)
{
    return Read(information, __func__, 0, [](CRealTimeInfo& o) { return static_cast<int>(o.GetTimestamp()); });
}

KELTO_API int RealTimeInformation_get_Timestamp_USeconds(KeltoRealTimeInformation* information)
{
    return Read(information, __func__, 0, [](CRealTimeInfo& o) { return static_cast<int>(o.GetTimestampUSec()); });
}

KELTO_API int RealTimeInformation_get_WrongWay(KeltoRealTimeInformation* information)
{
    return Read(information, __func__, 0, [](CRealTimeInfo& o) { return Truth(o.GetWrongWay()); });
}

KELTO_API int RealTimeInformation_get_Speed(KeltoRealTimeInformation* information)
{
    return Read(information, __func__, 0, [](CRealTimeInfo& o) { return o.GetSpeed(); });
}

KELTO_API int RealTimeInformation_get_Length(KeltoRealTimeInformation* information)
{
    return Read(information, __func__, 0, [](CRealTimeInfo& o) { return o.GetLength(); });
}

KELTO_API int RealTimeInformation_get_Occupation(KeltoRealTimeInformation* information)
{
    return Read(information, __func__, 0, [](CRealTimeInfo& o) { return o.GetOccupation(); });
}

// Truth turns the object's answer into an int, since the C interface has no bool here.
KELTO_API int RealTimeInformation_get_IsOccupied(KeltoRealTimeInformation* information)
{
    return Read(information, __func__, 0, [](CRealTimeInfo& o) { return Truth(o.GetIsOccupied()); });
}

}  // extern "C"
