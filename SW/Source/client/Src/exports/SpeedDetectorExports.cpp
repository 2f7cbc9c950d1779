// The SpeedDetector_ exports: speed detectors only.
#include "CSpeedDetectorData.h"
#include "DetectorKind.h"

namespace {

using Record = CSpeedDetectorData;

// Reads the settings particular to speed detectors from a general detector handle. Each getter
// gives Value a reader for one field, and Value adds the record type and the kind's name before
// calling KindValue. A new getter must return something that converts to int.
template <class ReadRecord>
int Value(KeltoDetector* detector, const char* exportName, ReadRecord&& read)
{
    return KindValue<Record>(detector, exportName, "speed", read);
}

}  // namespace

extern "C" {

KELTO_API int SpeedDetector_get_CalculateMetrics(KeltoDetector* detector)
{
    return Value(detector, __func__, [](const Record& r) { return Truth(r.GetCalculateMetrics()); });
}

KELTO_API int SpeedDetector_get_Distance(KeltoDetector* detector)
{
    return Value(detector, __func__, [](const Record& r) { return r.GetDistance(); });
}

KELTO_API int SpeedDetector_get_Length(KeltoDetector* detector)
{
    return Value(detector, __func__, [](const Record& r) { return r.GetLength(); });
}

}  // extern "C"
