#include "CConfigTrafficLight.h"

CConfigTrafficLight::CConfigTrafficLight()
{
    SetUnitId(-1);
    SetId(-1);
}

CConfigTrafficLight::~CConfigTrafficLight() = default;

bool CConfigTrafficLight::CreateLight(int32_t x, int32_t y, int32_t radius, int32_t type)
{
    // A sixth lamp would be dropped when the light is applied, which the unit acknowledges all the same.
    if (GetLightsCount() >= kMaxWireLights) return false;
    return AddLight(x, y, radius, type);
}
