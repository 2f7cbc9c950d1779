// The ConfigurationDetector_ exports: the fields every editable detector has.
#include "CConfigDetector.h"
#include "CRegion.h"
#include "ConfigurationHandles.h"
#include "Kelto.h"

extern "C" {

// Passes __func__ along so that the handle check knows which export was called. A handle that
// yields no object makes the call do nothing.
KELTO_API void ConfigurationDetector_AddRef(KeltoConfigurationDetector* detector)
{
    CConfigDetector* object = ConfigDetectorOf(detector, __func__);
    if (object != nullptr) object->AddRef();
}

// Gives up one reference. A caller that holds no other must not use the handle afterwards.
KELTO_API void ConfigurationDetector_Release(KeltoConfigurationDetector* detector)
{
    CConfigDetector* object = ConfigDetectorOf(detector, __func__);
    if (object != nullptr) object->Release();
}

KELTO_API int ConfigurationDetector_get_Id(KeltoConfigurationDetector* detector)
{
    auto* object = ConfigDetectorOf(detector, __func__);
    // 0 also stands for a handle that yields no object, so the caller can't tell that case from a
    // detector whose id is 0.
    return object != nullptr ? object->GetRecord().GetId() : 0;
}

KELTO_API void ConfigurationDetector_put_Id(KeltoConfigurationDetector* detector, int value)
{
    auto* object = ConfigDetectorOf(detector, __func__);
    // Changes only the editable record. Configuration_Apply_Detector is what later hands that
    // record to the configuration's detectors.
    if (object != nullptr) object->GetRecord().SetId(value);
}

KELTO_API int ConfigurationDetector_get_Type(KeltoConfigurationDetector* detector)
{
    auto* object = ConfigDetectorOf(detector, __func__);
    // The type can be read but not set through these exports.
    return object != nullptr ? object->GetRecord().GetType() : 0;
}

KELTO_API int ConfigurationDetector_get_AreIncidencesEnabled(KeltoConfigurationDetector* detector)
{
    auto* object = ConfigDetectorOf(detector, __func__);
    // && binds tighter than ?:, so a missing object and a disabled flag both end in 0, and the
    // flag is read only once the object is known to exist.
    return object != nullptr && object->GetRecord().GetAreIncidencesEnabled() ? 1 : 0;
}

KELTO_API void ConfigurationDetector_put_AreIncidencesEnabled(KeltoConfigurationDetector* detector, int value)
{
    auto* object = ConfigDetectorOf(detector, __func__);
    // Only exactly 1 switches the flag on. Other non-zero values such as 2 or -1 switch it off,
    // which matters to callers whose language uses -1 for true.
    if (object != nullptr) object->GetRecord().SetAreIncidencesEnabled(value == 1);
}

KELTO_API int ConfigurationDetector_get_AreSummariesEnabled(KeltoConfigurationDetector* detector)
{
    auto* object = ConfigDetectorOf(detector, __func__);
    return object != nullptr && object->GetRecord().GetAreSummariesEnabled() ? 1 : 0;
}

KELTO_API void ConfigurationDetector_put_AreSummariesEnabled(KeltoConfigurationDetector* detector, int value)
{
    auto* object = ConfigDetectorOf(detector, __func__);
    // Takes 1 as on and anything else as off, so a value read with the matching get can be written
    // back unchanged.
    if (object != nullptr) object->GetRecord().SetAreSummariesEnabled(value == 1);
}

KELTO_API int ConfigurationDetector_get_SendRealTimeInformation(KeltoConfigurationDetector* detector)
{
    auto* object = ConfigDetectorOf(detector, __func__);
    return object != nullptr && object->GetRecord().GetSendRealTimeInformation() ? 1 : 0;
}

KELTO_API void ConfigurationDetector_put_SendRealTimeInformation(KeltoConfigurationDetector* detector, int value)
{
    auto* object = ConfigDetectorOf(detector, __func__);
    // Compares with 1 instead of testing for non-zero, like the other flags here.
    if (object != nullptr) object->GetRecord().SetSendRealTimeInformation(value == 1);
}

KELTO_API int ConfigurationDetector_get_SendIncidences(KeltoConfigurationDetector* detector)
{
    auto* object = ConfigDetectorOf(detector, __func__);
    return object != nullptr && object->GetRecord().GetSendIncidences() ? 1 : 0;
}

KELTO_API void ConfigurationDetector_put_SendIncidences(KeltoConfigurationDetector* detector, int value)
{
    auto* object = ConfigDetectorOf(detector, __func__);
    if (object != nullptr) object->GetRecord().SetSendIncidences(value == 1);
}

KELTO_API int ConfigurationDetector_get_SendSummaries(KeltoConfigurationDetector* detector)
{
    auto* object = ConfigDetectorOf(detector, __func__);
    return object != nullptr && object->GetRecord().GetSendSummaries() ? 1 : 0;
}

KELTO_API void ConfigurationDetector_put_SendSummaries(KeltoConfigurationDetector* detector, int value)
{
    auto* object = ConfigDetectorOf(detector, __func__);
    if (object != nullptr) object->GetRecord().SetSendSummaries(value == 1);
}

KELTO_API int ConfigurationDetector_get_SummariesPeriod(KeltoConfigurationDetector* detector)
{
    auto* object = ConfigDetectorOf(detector, __func__);
    // A missing object reads as a period of 0.
    return object != nullptr ? object->GetRecord().GetSummariesPeriod() : 0;
}

KELTO_API void ConfigurationDetector_put_SummariesPeriod(KeltoConfigurationDetector* detector, int value)
{
    auto* object = ConfigDetectorOf(detector, __func__);
    // The number is passed on as given; no range is checked at this level.
    if (object != nullptr) object->GetRecord().SetSummariesPeriod(value);
}

KELTO_API KeltoRegion*ConfigurationDetector_get_Coordinates(KeltoConfigurationDetector* detector)
{
    CConfigDetector* object = ConfigDetectorOf(detector, __func__);
    // Hands out the address of the record's own region, not a copy, and adds no reference. The
    // handle is therefore good only while the detector is alive.
    return object != nullptr ? ToHandle(&object->GetRecord().GetCoordinates()) : nullptr;
}

KELTO_API void ConfigurationDetector_put_Coordinates(KeltoConfigurationDetector* detector, int x1, int y1, int x2,
                                                     int y2, int x3, int y3, int x4, int y4)
{
    CConfigDetector* object = ConfigDetectorOf(detector, __func__);
    // The eight numbers are four corners in x, y order: 0,0, 10,0, 10,5, 0,5 describes a rectangle
    // 10 wide and 5 high. The region is a temporary that ends with this statement, so the record
    // has to keep its own copy.
    if (object != nullptr) object->GetRecord().SetCoordinates(CRegion(x1, y1, x2, y2, x3, y3, x4, y4));
}

}  // extern "C"
