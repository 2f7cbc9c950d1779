// The ConfigurationOutputActuatorCondition_ exports: a condition of an editable output actuator.
#include "COutputActuatorConditionData.h"
#include "ConfigurationHandles.h"
#include "Kelto.h"

extern "C" {

KELTO_API int ConfigurationOutputActuatorCondition_get_DetectorId(
    KeltoConfigurationOutputActuatorCondition* condition)
{
    auto* object = ConfigConditionOf(condition, __func__);
    return object != nullptr ? object->GetDetectorId() : 0;
}

KELTO_API void ConfigurationOutputActuatorCondition_put_DetectorId(
    KeltoConfigurationOutputActuatorCondition* condition, int value)
{
    auto* object = ConfigConditionOf(condition, __func__);
    if (object != nullptr) object->SetDetectorId(value);
}

KELTO_API int ConfigurationOutputActuatorCondition_get_Field(KeltoConfigurationOutputActuatorCondition* condition)
{
    auto* object = ConfigConditionOf(condition, __func__);
    return object != nullptr ? object->GetField() : 0;
}

KELTO_API void ConfigurationOutputActuatorCondition_put_Field(
    KeltoConfigurationOutputActuatorCondition* condition, int value)
{
    auto* object = ConfigConditionOf(condition, __func__);
    if (object != nullptr) object->SetField(value);
}

KELTO_API int ConfigurationOutputActuatorCondition_get_Operator(KeltoConfigurationOutputActuatorCondition* condition)
{
    auto* object = ConfigConditionOf(condition, __func__);
    return object != nullptr ? object->GetOperator() : 0;
}

KELTO_API void ConfigurationOutputActuatorCondition_put_Operator(
    KeltoConfigurationOutputActuatorCondition* condition, int value)
{
    auto* object = ConfigConditionOf(condition, __func__);
    if (object != nullptr) object->SetOperator(value);
}

KELTO_API int ConfigurationOutputActuatorCondition_get_Value(KeltoConfigurationOutputActuatorCondition* condition)
{
    auto* object = ConfigConditionOf(condition, __func__);
    return object != nullptr ? object->GetValue() : 0;
}

KELTO_API void ConfigurationOutputActuatorCondition_put_Value(
    KeltoConfigurationOutputActuatorCondition* condition, int value)
{
    auto* object = ConfigConditionOf(condition, __func__);
    if (object != nullptr) object->SetValue(value);
}

}  // extern "C"
