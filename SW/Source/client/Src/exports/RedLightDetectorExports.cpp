// The RedLightDetector_ exports: red-light detectors only.
#include "CRedLightDetectorData.h"
#include "DetectorKind.h"

namespace {

using Record = CRedLightDetectorData;

// Reads settings that exist only in the record of a red-light detector, through the general
// detector handle. As that handle type does not tell the kind, each getter passes a small reader
// to Value, which hands it to KindValue with the record type and the word for this kind. The
// unnamed namespace matters: the speed and stopped-car exports define their own Record and Value
// under the same names, and these must stay apart at link time.
template <class ReadRecord>
int Value(KeltoDetector* detector, const char* exportName, ReadRecord&& read)
{
    return KindValue<Record>(detector, exportName, "red-light", read);
}

}  // namespace

extern "C" {

// Value returns int, so the yes-or-no settings pass through Truth and come out as 1 or 0.
KELTO_API int RedLightDetector_get_CalculateMetrics(KeltoDetector* detector)
{
    return Value(detector, __func__, [](const Record& r) { return Truth(r.GetCalculateMetrics()); });
}

KELTO_API int RedLightDetector_get_Distance(KeltoDetector* detector)
{
    return Value(detector, __func__, [](const Record& r) { return r.GetDistance(); });
}

KELTO_API int RedLightDetector_get_Length(KeltoDetector* detector)
{
    return Value(detector, __func__, [](const Record& r) { return r.GetLength(); });
}

KELTO_API int RedLightDetector_get_DelayTime(KeltoDetector* detector)
{
    return Value(detector, __func__, [](const Record& r) { return r.GetDelayTime(); });
}

// This is an id, not a position: look the light up with Unit_get_TrafficLights_Id, not with
// Unit_get_TrafficLights_Item.
KELTO_API int RedLightDetector_get_TrafficLightId(KeltoDetector* detector)
{
    return Value(detector, __func__, [](const Record& r) { return r.GetTrafficLightId(); });
}

KELTO_API int RedLightDetector_get_RedInput(KeltoDetector* detector)
{
    return Value(detector, __func__, [](const Record& r) { return r.GetRedInput(); });
}

KELTO_API int RedLightDetector_get_AmberInput(KeltoDetector* detector)
{
    return Value(detector, __func__, [](const Record& r) { return r.GetAmberInput(); });
}

KELTO_API int RedLightDetector_get_IsVideoEnabled(KeltoDetector* detector)
{
    return Value(detector, __func__, [](const Record& r) { return Truth(r.GetIsVideoEnabled()); });
}

KELTO_API int RedLightDetector_get_PreVideoTimeMs(KeltoDetector* detector)
{
    return Value(detector, __func__, [](const Record& r) { return r.GetPreVideoTimeMs(); });
}

KELTO_API int RedLightDetector_get_PostVideoTimeMs(KeltoDetector* detector)
{
    return Value(detector, __func__, [](const Record& r) { return r.GetPostVideoTimeMs(); });
}

KELTO_API int RedLightDetector_get_LastPictureDelayTimeMs(KeltoDetector* detector)
{
    return Value(detector, __func__, [](const Record& r) { return r.GetLastPictureDelayTimeMs(); });
}

}  // extern "C"
