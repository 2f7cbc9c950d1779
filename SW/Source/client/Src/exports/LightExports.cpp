// The Light_ exports.
#include "CLight.h"
#include "ExportRules.h"

extern "C" {

// Reads the plain int values of a CLight, whose handle comes from TrafficLight_get_Lights_Item.
// There are no AddRef and Release exports for a light, so a caller cannot prolong its life.
KELTO_API int Light_get_X(KeltoLight* light)
{
    return Read(light, __func__, 0, [](CLight& o) { return o.GetX(); });
}

KELTO_API int Light_get_Y(KeltoLight* light)
{
    return Read(light, __func__, 0, [](CLight& o) { return o.GetY(); });
}

KELTO_API int Light_get_Radius(KeltoLight* light)
{
    return Read(light, __func__, 0, [](CLight& o) { return o.GetRadius(); });
}

KELTO_API int Light_get_Type(KeltoLight* light)
{
    return Read(light, __func__, 0, [](CLight& o) { return o.GetType(); });
}

}  // extern "C"
