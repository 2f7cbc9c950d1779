// The ConfigurationOutputActuator_ exports: editable output actuators and their conditions.
#include "CConfigOutputActuator.h"
#include "COutputActuatorConditionData.h"
#include "ConfigurationHandles.h"
#include "Kelto.h"
#include "aLog.h"

extern "C" {

// Takes one more reference on the object behind the handle, to be given back by one
// ConfigurationOutputActuator_Release. A null handle changes no count.
KELTO_API void ConfigurationOutputActuator_AddRef(KeltoConfigurationOutputActuator* outputActuator)
{
    CConfigOutputActuator* object = ConfigOutputActuatorOf(outputActuator, __func__);
    if (object != nullptr) object->AddRef();
}

// Gives back one reference. The caller must not use the handle afterwards unless it still holds
// another reference, because the object may end with its last one.
KELTO_API void ConfigurationOutputActuator_Release(KeltoConfigurationOutputActuator* outputActuator)
{
    CConfigOutputActuator* object = ConfigOutputActuatorOf(outputActuator, __func__);
    if (object != nullptr) object->Release();
}

KELTO_API int ConfigurationOutputActuator_get_Id(KeltoConfigurationOutputActuator* outputActuator)
{
    auto* object = ConfigOutputActuatorOf(outputActuator, __func__);
    return object != nullptr ? object->GetId() : 0;
}

// The id is passed on without looking for another actuator that already has it, so a caller that
// needs unique ids must see to that itself.
KELTO_API void ConfigurationOutputActuator_put_Id(KeltoConfigurationOutputActuator* outputActuator, int value)
{
    auto* object = ConfigOutputActuatorOf(outputActuator, __func__);
    if (object != nullptr) object->SetId(value);
}

KELTO_API int ConfigurationOutputActuator_get_OutputId(KeltoConfigurationOutputActuator* outputActuator)
{
    auto* object = ConfigOutputActuatorOf(outputActuator, __func__);
    return object != nullptr ? object->GetOutputId() : 0;
}

// Writes OutputId alone; the actuator's own Id has its separate setter.
KELTO_API void ConfigurationOutputActuator_put_OutputId(KeltoConfigurationOutputActuator* outputActuator, int value)
{
    auto* object = ConfigOutputActuatorOf(outputActuator, __func__);
    if (object != nullptr) object->SetOutputId(value);
}

KELTO_API int ConfigurationOutputActuator_get_Operator(KeltoConfigurationOutputActuator* outputActuator)
{
    auto* object = ConfigOutputActuatorOf(outputActuator, __func__);
    return object != nullptr ? object->GetOperator() : 0;
}

KELTO_API void ConfigurationOutputActuator_put_Operator(KeltoConfigurationOutputActuator* outputActuator, int value)
{
    auto* object = ConfigOutputActuatorOf(outputActuator, __func__);
    if (object != nullptr) object->SetOperator(value);
}

KELTO_API int ConfigurationOutputActuator_get_Time(KeltoConfigurationOutputActuator* outputActuator)
{
    auto* object = ConfigOutputActuatorOf(outputActuator, __func__);
    return object != nullptr ? object->GetTime() : 0;
}

KELTO_API void ConfigurationOutputActuator_put_Time(KeltoConfigurationOutputActuator* outputActuator, int value)
{
    auto* object = ConfigOutputActuatorOf(outputActuator, __func__);
    if (object != nullptr) object->SetTime(value);
}

// This number comes from GetNumConditions, while ConfigurationOutputActuator_get_Conditions_Count
// asks the condition list for its count. Nothing at this level compares the two.
KELTO_API int ConfigurationOutputActuator_get_NumConditions(KeltoConfigurationOutputActuator* outputActuator)
{
    auto* object = ConfigOutputActuatorOf(outputActuator, __func__);
    return object != nullptr ? object->GetNumConditions() : 0;
}

KELTO_API int ConfigurationOutputActuator_get_Conditions_Count(KeltoConfigurationOutputActuator* outputActuator)
{
    CConfigOutputActuator* object = ConfigOutputActuatorOf(outputActuator, __func__);
    return object != nullptr ? object->GetConditions().GetCount() : 0;
}

// Null has two causes, each with its own log line: a refused actuator handle returns early, and an
// index for which GetConditionItem finds nothing is reported as out of range.
KELTO_API KeltoConfigurationOutputActuatorCondition* ConfigurationOutputActuator_get_Conditions_Item(
    KeltoConfigurationOutputActuator* outputActuator, int index)
{
    CConfigOutputActuator* object = ConfigOutputActuatorOf(outputActuator, __func__);
    if (object == nullptr) return nullptr;
    COutputActuatorConditionData* item = object->GetConditionItem(index);
    // No return is needed after the error line, because ToHandle is a plain pointer cast and turns
    // a null item into a null handle.
    if (item == nullptr) aLog::Error("[DLL] ConfigurationOutputActuator_get_Conditions_Item Index out of range.");
    return ToHandle(item);
}

// Despite the get_ in its name, this call changes the actuator: it asks it to add a condition
// built from the four values.
KELTO_API int ConfigurationOutputActuator_get_Conditions_Create(
    KeltoConfigurationOutputActuator* outputActuator, int detectorId, int field, int op, int value)
{
    CConfigOutputActuator* object = ConfigOutputActuatorOf(outputActuator, __func__);
    // The && stops at a null object, so CreateCondition is reached with a valid one only. A result
    // of 0 covers both a refused handle and a failed creation, and no line is logged here for the
    // second.
    return object != nullptr && object->CreateCondition(detectorId, field, op, value) ? 1 : 0;
}

}  // extern "C"
