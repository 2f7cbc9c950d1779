// The ConfigurationRedLightDetector_ exports: the fields of editable red-light detectors.
#include "CRedLightDetectorData.h"
#include "ConfigurationHandles.h"
#include "Kelto.h"

extern "C" {

// Speed, red-light and stopped-car detectors share one handle type, so the compiler accepts any of
// them here. RedLightRecordOf sorts them out at run time, and a detector of another kind reads as
// 0, just like a flag that is off.
KELTO_API int ConfigurationRedLightDetector_get_CalculateMetrics(KeltoConfigurationDetector* detector)
{
    auto* object = RedLightRecordOf(detector, __func__);
    // The && binds tighter than the ?:, so the whole test chooses between 1 and 0 and a null
    // record is not dereferenced.
    return object != nullptr && object->GetCalculateMetrics() ? 1 : 0;
}

// Exactly 1 switches the flag on; other values switch it off. Writing 2 or -1 stores false, and
// the getter then gives 0, unlike the usual C reading of nonzero as true.
KELTO_API void ConfigurationRedLightDetector_put_CalculateMetrics(KeltoConfigurationDetector* detector, int value)
{
    auto* object = RedLightRecordOf(detector, __func__);
    if (object != nullptr) object->SetCalculateMetrics(value == 1);
}

KELTO_API int ConfigurationRedLightDetector_get_Distance(KeltoConfigurationDetector* detector)
{
    auto* object = RedLightRecordOf(detector, __func__);
    return object != nullptr ? object->GetDistance() : 0;
}

// On a detector of another kind nothing is written, so a speed detector's distance must be set
// through ConfigurationSpeedDetector_put_Distance.
KELTO_API void ConfigurationRedLightDetector_put_Distance(KeltoConfigurationDetector* detector, int value)
{
    auto* object = RedLightRecordOf(detector, __func__);
    if (object != nullptr) object->SetDistance(value);
}

KELTO_API int ConfigurationRedLightDetector_get_Length(KeltoConfigurationDetector* detector)
{
    auto* object = RedLightRecordOf(detector, __func__);
    return object != nullptr ? object->GetLength() : 0;
}

KELTO_API void ConfigurationRedLightDetector_put_Length(KeltoConfigurationDetector* detector, int value)
{
    auto* object = RedLightRecordOf(detector, __func__);
    if (object != nullptr) object->SetLength(value);
}

// The 0 for a refused handle looks the same as a delay of 0, so check the handle before relying on
// it.
KELTO_API int ConfigurationRedLightDetector_get_DelayTime(KeltoConfigurationDetector* detector)
{
    auto* object = RedLightRecordOf(detector, __func__);
    return object != nullptr ? object->GetDelayTime() : 0;
}

KELTO_API void ConfigurationRedLightDetector_put_DelayTime(KeltoConfigurationDetector* detector, int value)
{
    auto* object = RedLightRecordOf(detector, __func__);
    if (object != nullptr) object->SetDelayTime(value);
}

KELTO_API int ConfigurationRedLightDetector_get_TrafficLightId(KeltoConfigurationDetector* detector)
{
    auto* object = RedLightRecordOf(detector, __func__);
    return object != nullptr ? object->GetTrafficLightId() : 0;
}

// The link to a traffic light is a plain number, not a handle. No light with that id is looked up
// here, and renumbering a light through ConfigurationTrafficLight_put_Id does not pass through
// this setter.
KELTO_API void ConfigurationRedLightDetector_put_TrafficLightId(KeltoConfigurationDetector* detector, int value)
{
    auto* object = RedLightRecordOf(detector, __func__);
    if (object != nullptr) object->SetTrafficLightId(value);
}

KELTO_API int ConfigurationRedLightDetector_get_RedInput(KeltoConfigurationDetector* detector)
{
    auto* object = RedLightRecordOf(detector, __func__);
    return object != nullptr ? object->GetRedInput() : 0;
}

// Red and amber inputs are written by separate calls, and neither call compares its number with
// the other, so equal numbers are not refused at this level.
KELTO_API void ConfigurationRedLightDetector_put_RedInput(KeltoConfigurationDetector* detector, int value)
{
    auto* object = RedLightRecordOf(detector, __func__);
    if (object != nullptr) object->SetRedInput(value);
}

KELTO_API int ConfigurationRedLightDetector_get_AmberInput(KeltoConfigurationDetector* detector)
{
    auto* object = RedLightRecordOf(detector, __func__);
    return object != nullptr ? object->GetAmberInput() : 0;
}

KELTO_API void ConfigurationRedLightDetector_put_AmberInput(KeltoConfigurationDetector* detector, int value)
{
    auto* object = RedLightRecordOf(detector, __func__);
    if (object != nullptr) object->SetAmberInput(value);
}

// Reports the flag alone; the times before and after are read separately, whatever this flag says.
KELTO_API int ConfigurationRedLightDetector_get_IsVideoEnabled(KeltoConfigurationDetector* detector)
{
    auto* object = RedLightRecordOf(detector, __func__);
    return object != nullptr && object->GetIsVideoEnabled() ? 1 : 0;
}

// Follows the same rule as CalculateMetrics: 1 enables and the rest disables. The two video times
// are not touched by this call.
KELTO_API void ConfigurationRedLightDetector_put_IsVideoEnabled(KeltoConfigurationDetector* detector, int value)
{
    auto* object = RedLightRecordOf(detector, __func__);
    if (object != nullptr) object->SetIsVideoEnabled(value == 1);
}

KELTO_API int ConfigurationRedLightDetector_get_PreVideoTimeMs(KeltoConfigurationDetector* detector)
{
    auto* object = RedLightRecordOf(detector, __func__);
    return object != nullptr ? object->GetPreVideoTimeMs() : 0;
}

// The value is in milliseconds, going by the name, so two seconds is written as 2000. Negative
// values are not stopped here.
KELTO_API void ConfigurationRedLightDetector_put_PreVideoTimeMs(KeltoConfigurationDetector* detector, int value)
{
    auto* object = RedLightRecordOf(detector, __func__);
    if (object != nullptr) object->SetPreVideoTimeMs(value);
}

KELTO_API int ConfigurationRedLightDetector_get_PostVideoTimeMs(KeltoConfigurationDetector* detector)
{
    auto* object = RedLightRecordOf(detector, __func__);
    return object != nullptr ? object->GetPostVideoTimeMs() : 0;
}

KELTO_API void ConfigurationRedLightDetector_put_PostVideoTimeMs(KeltoConfigurationDetector* detector, int value)
{
    auto* object = RedLightRecordOf(detector, __func__);
    if (object != nullptr) object->SetPostVideoTimeMs(value);
}

}  // extern "C"
