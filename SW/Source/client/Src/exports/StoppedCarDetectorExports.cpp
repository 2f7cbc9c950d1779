// The StoppedCarDetector_ exports: stopped-car detectors only.
#include "CStoppedCarDetectorData.h"
#include "DetectorKind.h"

namespace {

using Record = CStoppedCarDetectorData;

// Reads the settings particular to stopped-car detectors from a general detector handle. The
// getters supply only a reader for one field; Value fixes the record type and the kind's name for
// KindValue, so the kind is decided in one place.
template <class ReadRecord>
int Value(KeltoDetector* detector, const char* exportName, ReadRecord&& read)
{
    return KindValue<Record>(detector, exportName, "stopped-car", read);
}

}  // namespace

extern "C" {

KELTO_API int StoppedCarDetector_get_MaxStopTime(KeltoDetector* detector)
{
    return Value(detector, __func__, [](const Record& r) { return r.GetMaxStopTime(); });
}

// The id matches what Unit_get_TrafficLights_Id takes.
KELTO_API int StoppedCarDetector_get_TrafficLightId(KeltoDetector* detector)
{
    return Value(detector, __func__, [](const Record& r) { return r.GetTrafficLightId(); });
}

KELTO_API int StoppedCarDetector_get_RedInput(KeltoDetector* detector)
{
    return Value(detector, __func__, [](const Record& r) { return r.GetRedInput(); });
}

// Truth gives 1 or 0; 0 can also mean that the detector could not be read.
KELTO_API int StoppedCarDetector_get_IsVideoEnabled(KeltoDetector* detector)
{
    return Value(detector, __func__, [](const Record& r) { return Truth(r.GetIsVideoEnabled()); });
}

KELTO_API int StoppedCarDetector_get_PreVideoTimeMs(KeltoDetector* detector)
{
    return Value(detector, __func__, [](const Record& r) { return r.GetPreVideoTimeMs(); });
}

KELTO_API int StoppedCarDetector_get_PostVideoTimeMs(KeltoDetector* detector)
{
    return Value(detector, __func__, [](const Record& r) { return r.GetPostVideoTimeMs(); });
}

}  // extern "C"
