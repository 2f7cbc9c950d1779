// The ConfigurationTrafficLight_ exports: editable traffic lights and their lamps.
#include "CConfigTrafficLight.h"
#include "CLight.h"
#include "CTrafficLightData.h"
#include "ConfigurationHandles.h"
#include "Kelto.h"
#include "aLog.h"

extern "C" {

// Each AddRef that took effect needs one matching ConfigurationTrafficLight_Release; a null handle
// takes no reference, so it needs none.
KELTO_API void ConfigurationTrafficLight_AddRef(KeltoConfigurationTrafficLight* trafficLight)
{
    CConfigTrafficLight* object = ConfigTrafficLightOf(trafficLight, __func__);
    if (object != nullptr) object->AddRef();
}

// The handle may be dead after this call unless the caller holds another reference.
KELTO_API void ConfigurationTrafficLight_Release(KeltoConfigurationTrafficLight* trafficLight)
{
    CConfigTrafficLight* object = ConfigTrafficLightOf(trafficLight, __func__);
    if (object != nullptr) object->Release();
}

KELTO_API int ConfigurationTrafficLight_get_Id(KeltoConfigurationTrafficLight* trafficLight)
{
    auto* object = ConfigTrafficLightOf(trafficLight, __func__);
    return object != nullptr ? object->GetId() : 0;
}

KELTO_API void ConfigurationTrafficLight_put_Id(KeltoConfigurationTrafficLight* trafficLight, int value)
{
    auto* object = ConfigTrafficLightOf(trafficLight, __func__);
    if (object != nullptr) object->SetId(value);
}

// Gives the same number as ConfigurationTrafficLight_get_Lights_Count, since both return
// GetLightsCount. Keep them in step when changing either.
KELTO_API int ConfigurationTrafficLight_get_NumLights(KeltoConfigurationTrafficLight* trafficLight)
{
    CConfigTrafficLight* object = ConfigTrafficLightOf(trafficLight, __func__);
    return object != nullptr ? object->GetLightsCount() : 0;
}

KELTO_API int ConfigurationTrafficLight_get_Lights_Count(KeltoConfigurationTrafficLight* trafficLight)
{
    CConfigTrafficLight* object = ConfigTrafficLightOf(trafficLight, __func__);
    return object != nullptr ? object->GetLightsCount() : 0;
}

KELTO_API KeltoConfigurationLight* ConfigurationTrafficLight_get_Lights_Item(
    KeltoConfigurationTrafficLight* trafficLight, int index)
{
    CConfigTrafficLight* object = ConfigTrafficLightOf(trafficLight, __func__);
    if (object == nullptr) return nullptr;
    CLight* lamp = object->GetLight(index);
    if (lamp == nullptr) aLog::Error("[DLL] Configuration_TrafficLight_get_Lights_Item Index out of range.");
    // The cast is spelled out because ToHandle for a CLight already returns a KeltoLight, and
    // overloads cannot differ by return type alone. A null lamp stays null.
    return reinterpret_cast<KeltoConfigurationLight*>(lamp);
}

// Returns 1 once the lamp is created, and 0 for a refused handle or a refused lamp; the log line
// tells which.
KELTO_API int ConfigurationTrafficLight_get_Lights_Create(
    KeltoConfigurationTrafficLight* trafficLight, int x, int y, int radius, int type)
{
    CConfigTrafficLight* object = ConfigTrafficLightOf(trafficLight, __func__);
    if (object == nullptr) return 0;
    if (object->CreateLight(x, y, radius, type)) return 1;
    // Every false from CreateLight is reported as the lamp limit, so a new reason for refusal
    // there would need its own message. The cast supplies the int that %d expects.
    aLog::Error("[DLL] ConfigurationTrafficLight_get_Lights_Create at most %d lights reach the unit: refused.",
                static_cast<int>(CTrafficLightData::kMaxWireLights));
    return 0;
}

KELTO_API int ConfigurationTrafficLight_get_Lights_Delete(KeltoConfigurationTrafficLight* trafficLight, int index)
{
    CConfigTrafficLight* object = ConfigTrafficLightOf(trafficLight, __func__);
    if (object == nullptr) return 0;
    if (index > object->GetLightsCount()) {
        aLog::Error("[DLL] ConfigurationTrafficLight_get_Lights_Delete Index out of range.");
        return 0;
    }
    if (!object->RemoveLight(index)) {
        aLog::Error("[DLL] ConfigurationTrafficLight_get_Lights_Delete index not found.");
        return 0;
    }
    // Reached only after RemoveLight reported success. Callers should fetch the count again before
    // using further positions.
    return 1;
}

}  // extern "C"
