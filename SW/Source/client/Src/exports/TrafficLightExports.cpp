// The TrafficLight_ exports.
#include "CLight.h"
#include "CTrafficLight.h"
#include "ExportRules.h"

extern "C" {

// Exposes a CTrafficLight and the lights in it. The traffic light is reference counted through
// this interface, while its lights are reached by index and read with the Light_ exports.
KELTO_API void TrafficLight_AddRef(KeltoTrafficLight* trafficLight)
{
    Act(trafficLight, __func__, [](CTrafficLight& t) { t.AddRef(); });
}

KELTO_API void TrafficLight_Release(KeltoTrafficLight* trafficLight)
{
    Act(trafficLight, __func__, [](CTrafficLight& t) { t.Release(); });
}

KELTO_API KeltoUnit* TrafficLight_get_Unit(KeltoTrafficLight* trafficLight)
{
    return Read<KeltoTrafficLight, KeltoUnit*>(trafficLight, __func__, nullptr,
                                               [](CTrafficLight& t) { return UnitOfSystem(t.GetUnitId()); });
}

// The qualified call picks the GetId of the CTrafficLightData base and bypasses virtual dispatch;
// a plain GetId could resolve to another member.
KELTO_API int TrafficLight_get_Id(KeltoTrafficLight* trafficLight)
{
    return Read(trafficLight, __func__, 0, [](CTrafficLight& t) { return t.CTrafficLightData::GetId(); });
}

// Gives the same number as TrafficLight_get_Lights_Count, so a change to one must be made to both.
KELTO_API int TrafficLight_get_NumLights(KeltoTrafficLight* trafficLight)
{
    return Read(trafficLight, __func__, 0, [](CTrafficLight& t) { return t.GetLightsCount(); });
}

KELTO_API int TrafficLight_get_Lights_Count(KeltoTrafficLight* trafficLight)
{
    return Read(trafficLight, __func__, 0, [](CTrafficLight& t) { return t.GetLightsCount(); });
}

KELTO_API KeltoLight* TrafficLight_get_Lights_Item(KeltoTrafficLight* trafficLight, int index)
{
    return Read<KeltoTrafficLight, KeltoLight*>(trafficLight, __func__, nullptr, [&](CTrafficLight& t) -> KeltoLight* {
        // The count is read again at each call, so an index taken from an older count is still
        // tested against the present one.
        if (!InRange(index, t.GetLightsCount())) return nullptr;
        return ToHandle(t.GetLight(index));
    });
}

}  // extern "C"
