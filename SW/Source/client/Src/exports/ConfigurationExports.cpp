// The Configuration_ exports: a unit's configuration session and its parts.
#include "CConfigDetector.h"
#include "CConfigDetectors.h"
#include "CConfigOutputActuator.h"
#include "CConfigOutputActuators.h"
#include "CConfigTrafficLight.h"
#include "CConfigTrafficLights.h"
#include "CConfiguration.h"
#include "CSystemInformation.h"
#include "ConfigurationHandles.h"
#include "Kelto.h"

extern "C" {

KELTO_API int Configuration_Login(KeltoConfiguration* configuration, const char* password)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr && object->Login(Text(password)) ? 1 : 0;
    });
}

KELTO_API int Configuration_Logout(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr && object->Logout() ? 1 : 0;
    });
}

KELTO_API int Configuration_IsLoggedIn(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr && object->IsLoggedIn() ? 1 : 0;
    });
}

KELTO_API int Configuration_ChangePassword(KeltoConfiguration* configuration, const char* newPassword)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr && object->ChangePassword(Text(newPassword)) ? 1 : 0;
    });
}

KELTO_API int Configuration_SyncTime(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr && object->SyncTime() ? 1 : 0;
    });
}

KELTO_API int Configuration_SetTime(KeltoConfiguration* configuration, int time)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr && object->SetTime(time) ? 1 : 0;
    });
}

KELTO_API int Configuration_UpdateFirmware(KeltoConfiguration* configuration, const char* path)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr && object->UpdateFirmware(Text(path)) ? 1 : 0;
    });
}

KELTO_API int Configuration_RestoreFirmware(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr && object->RestoreFirmware() ? 1 : 0;
    });
}

KELTO_API int Configuration_ExportLog(KeltoConfiguration* configuration, int logType, const char* path)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr && object->ExportLog(logType, Text(path)) ? 1 : 0;
    });
}

KELTO_API int Configuration_ExportStatus(KeltoConfiguration* configuration, const char* path)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr && object->ExportStatus(Text(path)) ? 1 : 0;
    });
}

KELTO_API int Configuration_ImportConfiguration(KeltoConfiguration* configuration, const char* path)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr && object->ImportConfiguration(Text(path)) ? 1 : 0;
    });
}

KELTO_API int Configuration_ExportConfiguration(KeltoConfiguration* configuration, const char* path)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr && object->ExportConfiguration(Text(path)) ? 1 : 0;
    });
}

KELTO_API int Configuration_ApplyChanges(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr && object->ApplyChanges() ? 1 : 0;
    });
}

KELTO_API int Configuration_DiscardChanges(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr && object->DiscardChanges() ? 1 : 0;
    });
}

KELTO_API KeltoSystemInformation* Configuration_GetSystemInformation(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    return Guarded(static_cast<KeltoSystemInformation*>(nullptr), [&]() -> KeltoSystemInformation* {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        if (object == nullptr) return nullptr;
        return ToHandle(object->GetSystemInformation());
    });
}

KELTO_API int Configuration_GetEntriesCount(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr ? object->GetEntriesCount() : 0;
    });
}

KELTO_API KeltoSettingsEntry* Configuration_GetEntryByIndex(KeltoConfiguration* configuration, int index)
{
    const char* exportName = __func__;
    return Guarded(static_cast<KeltoSettingsEntry*>(nullptr), [&]() -> KeltoSettingsEntry* {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        if (object == nullptr) return nullptr;
        return ToHandle(object->GetEntryByIndex(index));
    });
}

KELTO_API KeltoSettingsEntry* Configuration_GetEntryByName(KeltoConfiguration* configuration, const char* name)
{
    const char* exportName = __func__;
    return Guarded(static_cast<KeltoSettingsEntry*>(nullptr), [&]() -> KeltoSettingsEntry* {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        if (object == nullptr) return nullptr;
        return ToHandle(object->GetEntryByName(Text(name)));
    });
}

KELTO_API int Configuration_SetEntry(KeltoConfiguration* configuration, const char* name, const char* value)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr && object->SetEntry(Text(name), Text(value)) ? 1 : 0;
    });
}

KELTO_API int Configuration_RestoreEntry(KeltoConfiguration* configuration, const char* name)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr && object->RestoreEntry(Text(name)) ? 1 : 0;
    });
}

KELTO_API int Configuration_GetDetectorsCount(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr ? object->GetDetectors()->Count() : 0;
    });
}

KELTO_API KeltoConfigurationDetector* Configuration_Get_Detector(KeltoConfiguration* configuration, int index, int id)
{
    const char* exportName = __func__;
    return Guarded(static_cast<KeltoConfigurationDetector*>(nullptr), [&]() -> KeltoConfigurationDetector* {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        if (object == nullptr) return nullptr;
        return ToHandle(object->GetDetectors()->GetDetector(index, id));
    });
}

KELTO_API int Configuration_Delete_Detector(KeltoConfiguration* configuration, int index, int id)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr && object->GetDetectors()->Remove(index, id) ? 1 : 0;
    });
}

KELTO_API int Configuration_Apply_Detector(KeltoConfiguration* configuration, KeltoConfigurationDetector* detector,
                                           int action, int value)
{
    const char* exportName = __func__;
    return Guarded(CConfiguration::kResultNoReply, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        CConfigDetector* editable = ConfigDetectorOf(detector, exportName);
        if (object == nullptr || editable == nullptr) return CConfiguration::kResultNoReply;
        return object->GetDetectors()->Set(action, editable->GetRecord(), value);
    });
}

KELTO_API KeltoConfigurationDetector* Configuration_New_PresenceDetector(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    return Guarded(static_cast<KeltoConfigurationDetector*>(nullptr), [&]() -> KeltoConfigurationDetector* {
        if (ConfigurationOf(configuration, exportName) == nullptr) return nullptr;
        return ToHandle(CConfigDetectors::NewPresenceDetector());
    });
}

KELTO_API KeltoConfigurationDetector* Configuration_New_QueueDetector(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    return Guarded(static_cast<KeltoConfigurationDetector*>(nullptr), [&]() -> KeltoConfigurationDetector* {
        if (ConfigurationOf(configuration, exportName) == nullptr) return nullptr;
        return ToHandle(CConfigDetectors::NewQueueDetector());
    });
}

KELTO_API KeltoConfigurationDetector* Configuration_New_SpeedDetector(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    return Guarded(static_cast<KeltoConfigurationDetector*>(nullptr), [&]() -> KeltoConfigurationDetector* {
        if (ConfigurationOf(configuration, exportName) == nullptr) return nullptr;
        return ToHandle(CConfigDetectors::NewSpeedDetector());
    });
}

KELTO_API KeltoConfigurationDetector* Configuration_New_RedLightDetector(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    return Guarded(static_cast<KeltoConfigurationDetector*>(nullptr), [&]() -> KeltoConfigurationDetector* {
        if (ConfigurationOf(configuration, exportName) == nullptr) return nullptr;
        return ToHandle(CConfigDetectors::NewRedLightDetector());
    });
}

KELTO_API KeltoConfigurationDetector* Configuration_New_StoppedCarDetector(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    return Guarded(static_cast<KeltoConfigurationDetector*>(nullptr), [&]() -> KeltoConfigurationDetector* {
        if (ConfigurationOf(configuration, exportName) == nullptr) return nullptr;
        return ToHandle(CConfigDetectors::NewStoppedCarDetector());
    });
}

KELTO_API int Configuration_GetTrafficLightsCount(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr ? object->GetTrafficLights()->Count() : 0;
    });
}

KELTO_API KeltoConfigurationTrafficLight* Configuration_Get_TrafficLight(
    KeltoConfiguration* configuration, int index, int id)
{
    const char* exportName = __func__;
    return Guarded(static_cast<KeltoConfigurationTrafficLight*>(nullptr), [&]() -> KeltoConfigurationTrafficLight* {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        if (object == nullptr) return nullptr;
        return ToHandle(object->GetTrafficLights()->GetTrafficLight(index, id));
    });
}

KELTO_API int Configuration_Delete_TrafficLight(KeltoConfiguration* configuration, int index, int id)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr && object->GetTrafficLights()->Remove(index, id) ? 1 : 0;
    });
}

KELTO_API int Configuration_Apply_TrafficLight(KeltoConfiguration* configuration,
                                               KeltoConfigurationTrafficLight* trafficLight, int action, int value)
{
    const char* exportName = __func__;
    return Guarded(CConfiguration::kResultNoReply, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        CConfigTrafficLight* editable = ConfigTrafficLightOf(trafficLight, exportName);
        if (object == nullptr || editable == nullptr) return CConfiguration::kResultNoReply;
        return object->GetTrafficLights()->ApplyTrafficLight(*editable, action, value);
    });
}

KELTO_API KeltoConfigurationTrafficLight* Configuration_New_TrafficLight(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    return Guarded(static_cast<KeltoConfigurationTrafficLight*>(nullptr), [&]() -> KeltoConfigurationTrafficLight* {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        if (object == nullptr) return nullptr;
        return ToHandle(object->GetTrafficLights()->CreateTrafficLight());
    });
}

KELTO_API int Configuration_GetOutputActuatorsCount(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr ? object->GetOutputActuators()->Count() : 0;
    });
}

KELTO_API KeltoConfigurationOutputActuator* Configuration_Get_OutputActuator(
    KeltoConfiguration* configuration, int index, int id)
{
    const char* exportName = __func__;
    return Guarded(static_cast<KeltoConfigurationOutputActuator*>(nullptr),
                   [&]() -> KeltoConfigurationOutputActuator* {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        if (object == nullptr) return nullptr;
        return ToHandle(object->GetOutputActuators()->GetOutputActuator(index, id));
    });
}

KELTO_API int Configuration_Delete_OutputActuator(KeltoConfiguration* configuration, int index, int id)
{
    const char* exportName = __func__;
    return Guarded(0, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        return object != nullptr && object->GetOutputActuators()->Remove(index, id) ? 1 : 0;
    });
}

KELTO_API int Configuration_Apply_OutputActuator(KeltoConfiguration* configuration,
                                                 KeltoConfigurationOutputActuator* outputActuator, int action,
                                                 int value)
{
    const char* exportName = __func__;
    return Guarded(CConfiguration::kResultNoReply, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        CConfigOutputActuator* editable = ConfigOutputActuatorOf(outputActuator, exportName);
        if (object == nullptr || editable == nullptr) return CConfiguration::kResultNoReply;
        return object->GetOutputActuators()->ApplyOutputActuator(*editable, action, value);
    });
}

KELTO_API KeltoConfigurationOutputActuator* Configuration_New_OutputActuator(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    return Guarded(static_cast<KeltoConfigurationOutputActuator*>(nullptr),
                   [&]() -> KeltoConfigurationOutputActuator* {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        if (object == nullptr) return nullptr;
        return ToHandle(object->GetOutputActuators()->CreateOutputActuator());
    });
}

}  // extern "C"
