// The Incidence_ exports.
#include "CImage.h"
#include "CIncidence.h"
#include "CVideo.h"
#include "ExportRules.h"

extern "C" {

// Exposes one CIncidence to C callers: its reference count, its plain values, and the unit, images
// and video that belong to it. Plain values come back as ints with 0 as the fallback, so a 0 alone
// does not tell a real zero from a refused call. Related objects come back as handles with null as
// the fallback.
KELTO_API void Incidence_AddRef(KeltoIncidence* incidence)
{
    Act(incidence, __func__, [](CIncidence& o) { o.AddRef(); });
}

KELTO_API void Incidence_Release(KeltoIncidence* incidence)
{
    Act(incidence, __func__, [](CIncidence& o) { o.Release(); });
}

// The incidence carries only a unit id, which is looked up in the running system at each call; the
// answer therefore depends on the system still being initialized.
KELTO_API KeltoUnit* Incidence_get_Unit(KeltoIncidence* incidence)
{
    return Read<KeltoIncidence, KeltoUnit*>(incidence, __func__, nullptr,
        [](CIncidence& o) { return UnitOfSystem(o.GetUnitId()); });
}

KELTO_API int Incidence_get_Id(KeltoIncidence* incidence)
{
    return Read(incidence, __func__, 0, [](CIncidence& o) { return o.GetId(); });
}

KELTO_API int Incidence_get_Type(KeltoIncidence* incidence)
{
    return Read(incidence, __func__, 0, [](CIncidence& o) { return o.GetType(); });
}

KELTO_API int Incidence_get_DetectorId(KeltoIncidence* incidence)
{
    return Read(incidence, __func__, 0, [](CIncidence& o) { return o.GetDetectorId(); });
}

KELTO_API int Incidence_get_DetectorType(KeltoIncidence* incidence)
{
    return Read(incidence, __func__, 0, [](CIncidence& o) { return o.GetDetectorType(); });
}

KELTO_API int Incidence_get_Speed(KeltoIncidence* incidence)
{
    return Read(incidence, __func__, 0, [](CIncidence& o) { return o.GetSpeed(); });
}

KELTO_API int Incidence_get_DelayTime(KeltoIncidence* incidence)
{
    return Read(incidence, __func__, 0, [](CIncidence& o) { return o.GetDelayTime(); });
}

KELTO_API int Incidence_get_ElapsedTime(KeltoIncidence* incidence)
{
    return Read(incidence, __func__, 0, [](CIncidence& o) { return o.GetElapsedTime(); });
}

KELTO_API int Incidence_get_AmberLightTime(KeltoIncidence* incidence)
{
    return Read(incidence, __func__, 0, [](CIncidence& o) { return o.GetAmberLightTime(); });
}

KELTO_API int Incidence_get_MaxStopTime(KeltoIncidence* incidence)
{
    return Read(incidence, __func__, 0, [](CIncidence& o) { return o.GetMaxStopTime(); });
}

KELTO_API int Incidence_get_TotalStoppedTime(KeltoIncidence* incidence)
{
    return Read(incidence, __func__, 0, [](CIncidence& o) { return o.GetTotalStoppedTime(); });
}

KELTO_API int Incidence_get_Images_Count(KeltoIncidence* incidence)
{
    return Read(incidence, __func__, 0, [](CIncidence& o) { return o.GetImagesCount(); });
}

// Each successful call builds a new CImage, so asking twice for the same index gives two separate
// handles.
KELTO_API KeltoImage* Incidence_get_Images_Item(KeltoIncidence* incidence, int index)
{
    // The lambda names its return type because it returns both nullptr and a handle, from which no
    // single type could be deduced.
    return Read<KeltoIncidence, KeltoImage*>(incidence, __func__, nullptr, [&](CIncidence& o) -> KeltoImage* {
        // Checked before the allocation, so a bad index creates nothing: with 3 images, index 5 or
        // -1 gives null.
        if (!InRange(index, o.GetImagesCount())) return nullptr;
        return ToHandle(new CImage(&o, index));
    });
}

KELTO_API KeltoVideo* Incidence_get_Video(KeltoIncidence* incidence)
{
    // Null unless the video file exists.
    return Read<KeltoIncidence, KeltoVideo*>(incidence, __func__, nullptr,
        [](CIncidence& o) { return ToHandle(o.GetVideo()); });
}

}  // extern "C"
