// The ConfigurationSpeedDetector_ exports: the fields of editable speed detectors.
#include "CSpeedDetectorData.h"
#include "ConfigurationHandles.h"
#include "Kelto.h"

extern "C" {

// SpeedRecordOf gives null for a null handle and for a detector that is not a speed detector, so 0
// can also mean that the wrong kind was passed.
KELTO_API int ConfigurationSpeedDetector_get_CalculateMetrics(KeltoConfigurationDetector* detector)
{
    auto* object = SpeedRecordOf(detector, __func__);
    return object != nullptr && object->GetCalculateMetrics() ? 1 : 0;
}

// The comparison accepts 1 alone as true: 1 stores true, while 0, 2 and -1 store false.
KELTO_API void ConfigurationSpeedDetector_put_CalculateMetrics(KeltoConfigurationDetector* detector, int value)
{
    auto* object = SpeedRecordOf(detector, __func__);
    if (object != nullptr) object->SetCalculateMetrics(value == 1);
}

KELTO_API int ConfigurationSpeedDetector_get_Distance(KeltoConfigurationDetector* detector)
{
    auto* object = SpeedRecordOf(detector, __func__);
    return object != nullptr ? object->GetDistance() : 0;
}

// Distance and length are set by two independent calls, so a caller that changes both leaves the
// record with one new and one old value in between.
KELTO_API void ConfigurationSpeedDetector_put_Distance(KeltoConfigurationDetector* detector, int value)
{
    auto* object = SpeedRecordOf(detector, __func__);
    if (object != nullptr) object->SetDistance(value);
}

KELTO_API int ConfigurationSpeedDetector_get_Length(KeltoConfigurationDetector* detector)
{
    auto* object = SpeedRecordOf(detector, __func__);
    return object != nullptr ? object->GetLength() : 0;
}

KELTO_API void ConfigurationSpeedDetector_put_Length(KeltoConfigurationDetector* detector, int value)
{
    auto* object = SpeedRecordOf(detector, __func__);
    if (object != nullptr) object->SetLength(value);
}

}  // extern "C"
