// The ConfigurationLight_ exports: a lamp of an editable traffic light.
#include "CLight.h"
#include "ConfigurationHandles.h"
#include "Kelto.h"

extern "C" {

// ConfigLightOf yields null for a null handle after logging the name that __func__ supplies here.
// The result 0 can therefore mean a stored 0 or a refused handle, and the log tells the two apart.
KELTO_API int ConfigurationLight_get_X(KeltoConfigurationLight* light)
{
    auto* object = ConfigLightOf(light, __func__);
    return object != nullptr ? object->GetX() : 0;
}

// A refused handle turns the call into a no-op, and as nothing is returned, the log is the one
// sign of it. The value goes to SetX as given, with no range check here.
KELTO_API void ConfigurationLight_put_X(KeltoConfigurationLight* light, int value)
{
    auto* object = ConfigLightOf(light, __func__);
    if (object != nullptr) object->SetX(value);
}

KELTO_API int ConfigurationLight_get_Y(KeltoConfigurationLight* light)
{
    auto* object = ConfigLightOf(light, __func__);
    return object != nullptr ? object->GetY() : 0;
}

KELTO_API void ConfigurationLight_put_Y(KeltoConfigurationLight* light, int value)
{
    auto* object = ConfigLightOf(light, __func__);
    if (object != nullptr) object->SetY(value);
}

KELTO_API int ConfigurationLight_get_Radius(KeltoConfigurationLight* light)
{
    auto* object = ConfigLightOf(light, __func__);
    return object != nullptr ? object->GetRadius() : 0;
}

// Zero and negative radii are passed on to SetRadius as they come.
KELTO_API void ConfigurationLight_put_Radius(KeltoConfigurationLight* light, int value)
{
    auto* object = ConfigLightOf(light, __func__);
    if (object != nullptr) object->SetRadius(value);
}

KELTO_API int ConfigurationLight_get_Type(KeltoConfigurationLight* light)
{
    auto* object = ConfigLightOf(light, __func__);
    return object != nullptr ? object->GetType() : 0;
}

KELTO_API void ConfigurationLight_put_Type(KeltoConfigurationLight* light, int value)
{
    auto* object = ConfigLightOf(light, __func__);
    if (object != nullptr) object->SetType(value);
}

}  // extern "C"
