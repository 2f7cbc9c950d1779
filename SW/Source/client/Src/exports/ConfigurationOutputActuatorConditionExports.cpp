// The ConfigurationOutputActuatorCondition_ exports: a condition of an editable output actuator.
#include "COutputActuatorConditionData.h"
#include "ExportRules.h"
#include "Kelto.h"

extern "C" {

// The literal 0 does two jobs: it is the result for a null handle and, being an int, it fixes
// Read's Result type. __func__ is evaluated here, outside the lambda, where it still names the
// export; inside, it would name the lambda's call operator.
KELTO_API int ConfigurationOutputActuatorCondition_get_DetectorId(KeltoConfigurationOutputActuatorCondition* condition)
{
    return Read(condition, __func__, 0, [](COutputActuatorConditionData& o) { return o.GetDetectorId(); });
}

// The lambda holds its own copy of value and gets the condition by reference. Act does not run it
// for a null handle, so the setter needs no check of its own.
KELTO_API void ConfigurationOutputActuatorCondition_put_DetectorId(
    KeltoConfigurationOutputActuatorCondition* condition, int value)
{
    Act(condition, __func__, [value](COutputActuatorConditionData& o) { o.SetDetectorId(value); });
}

KELTO_API int ConfigurationOutputActuatorCondition_get_Field(KeltoConfigurationOutputActuatorCondition* condition)
{
    return Read(condition, __func__, 0, [](COutputActuatorConditionData& o) { return o.GetField(); });
}

KELTO_API void ConfigurationOutputActuatorCondition_put_Field(
    KeltoConfigurationOutputActuatorCondition* condition, int value)
{
    Act(condition, __func__, [value](COutputActuatorConditionData& o) { o.SetField(value); });
}

KELTO_API int ConfigurationOutputActuatorCondition_get_Operator(KeltoConfigurationOutputActuatorCondition* condition)
{
    return Read(condition, __func__, 0, [](COutputActuatorConditionData& o) { return o.GetOperator(); });
}

// The operator code is handed over as given; it is not compared here with a list of known
// operators.
KELTO_API void ConfigurationOutputActuatorCondition_put_Operator(
    KeltoConfigurationOutputActuatorCondition* condition, int value)
{
    Act(condition, __func__, [value](COutputActuatorConditionData& o) { o.SetOperator(value); });
}

// A condition whose value is 0 and a null handle both read as 0, but the latter also leaves an
// Error line.
KELTO_API int ConfigurationOutputActuatorCondition_get_Value(KeltoConfigurationOutputActuatorCondition* condition)
{
    return Read(condition, __func__, 0, [](COutputActuatorConditionData& o) { return o.GetValue(); });
}

KELTO_API void ConfigurationOutputActuatorCondition_put_Value(
    KeltoConfigurationOutputActuatorCondition* condition, int value)
{
    Act(condition, __func__, [value](COutputActuatorConditionData& o) { o.SetValue(value); });
}

}  // extern "C"
