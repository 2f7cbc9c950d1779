// The ConfigurationStoppedCarDetector_ exports: the fields of editable stopped-car detectors.
#include "CStoppedCarDetectorData.h"
#include "ConfigurationHandles.h"
#include "Kelto.h"

extern "C" {

// StoppedCarRecordOf checks the detector's kind at run time, as all kinds share one handle type. A
// null handle or another kind gives 0, which a caller could mistake for a stop time of 0.
KELTO_API int ConfigurationStoppedCarDetector_get_MaxStopTime(KeltoConfigurationDetector* detector)
{
    auto* object = StoppedCarRecordOf(detector, __func__);
    return object != nullptr ? object->GetMaxStopTime() : 0;
}

// The number is passed through unconverted, and neither 0 nor a negative time is refused here.
KELTO_API void ConfigurationStoppedCarDetector_put_MaxStopTime(KeltoConfigurationDetector* detector, int value)
{
    auto* object = StoppedCarRecordOf(detector, __func__);
    if (object != nullptr) object->SetMaxStopTime(value);
}

KELTO_API int ConfigurationStoppedCarDetector_get_TrafficLightId(KeltoConfigurationDetector* detector)
{
    auto* object = StoppedCarRecordOf(detector, __func__);
    return object != nullptr ? object->GetTrafficLightId() : 0;
}

// Stores the id without checking that such a light exists. The red-light export of the same
// purpose works on a different record type and refuses this kind of detector, so the two are not
// interchangeable.
KELTO_API void ConfigurationStoppedCarDetector_put_TrafficLightId(KeltoConfigurationDetector* detector, int value)
{
    auto* object = StoppedCarRecordOf(detector, __func__);
    if (object != nullptr) object->SetTrafficLightId(value);
}

KELTO_API int ConfigurationStoppedCarDetector_get_RedInput(KeltoConfigurationDetector* detector)
{
    auto* object = StoppedCarRecordOf(detector, __func__);
    return object != nullptr ? object->GetRedInput() : 0;
}

KELTO_API void ConfigurationStoppedCarDetector_put_RedInput(KeltoConfigurationDetector* detector, int value)
{
    auto* object = StoppedCarRecordOf(detector, __func__);
    if (object != nullptr) object->SetRedInput(value);
}

// Reduces the stored flag to 0 or 1, with 0 also standing for a refused handle.
KELTO_API int ConfigurationStoppedCarDetector_get_IsVideoEnabled(KeltoConfigurationDetector* detector)
{
    auto* object = StoppedCarRecordOf(detector, __func__);
    return object != nullptr && object->GetIsVideoEnabled() ? 1 : 0;
}

// Only 1 enables video. An application that passes another nonzero number as true, such as -1,
// would switch it off.
KELTO_API void ConfigurationStoppedCarDetector_put_IsVideoEnabled(KeltoConfigurationDetector* detector, int value)
{
    auto* object = StoppedCarRecordOf(detector, __func__);
    if (object != nullptr) object->SetIsVideoEnabled(value == 1);
}

KELTO_API int ConfigurationStoppedCarDetector_get_PreVideoTimeMs(KeltoConfigurationDetector* detector)
{
    auto* object = StoppedCarRecordOf(detector, __func__);
    return object != nullptr ? object->GetPreVideoTimeMs() : 0;
}

// Times before and after are separate fields in milliseconds, going by their names; setting them
// does not enable video, which has its own setter.
KELTO_API void ConfigurationStoppedCarDetector_put_PreVideoTimeMs(KeltoConfigurationDetector* detector, int value)
{
    auto* object = StoppedCarRecordOf(detector, __func__);
    if (object != nullptr) object->SetPreVideoTimeMs(value);
}

KELTO_API int ConfigurationStoppedCarDetector_get_PostVideoTimeMs(KeltoConfigurationDetector* detector)
{
    auto* object = StoppedCarRecordOf(detector, __func__);
    return object != nullptr ? object->GetPostVideoTimeMs() : 0;
}

KELTO_API void ConfigurationStoppedCarDetector_put_PostVideoTimeMs(KeltoConfigurationDetector* detector, int value)
{
    auto* object = StoppedCarRecordOf(detector, __func__);
    if (object != nullptr) object->SetPostVideoTimeMs(value);
}

}  // extern "C"
