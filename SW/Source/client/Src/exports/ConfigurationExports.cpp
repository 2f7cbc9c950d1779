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
    // __func__ is written outside the lambda on purpose: inside it, the name would be that of the
    // lambda's call operator and not of the export. The 0 is the fallback result handed to Read.
    return Read(configuration, __func__, 0, [&](CConfiguration& o) { return Truth(o.Login(Text(password))); });
}

KELTO_API int Configuration_Logout(KeltoConfiguration* configuration)
{
    return Read(configuration, __func__, 0, [&](CConfiguration& o) { return Truth(o.Logout()); });
}

KELTO_API int Configuration_IsLoggedIn(KeltoConfiguration* configuration)
{
    // The fallback is 0 here too, so a 0 does not tell a logged out session from a call that could
    // not be made.
    return Read(configuration, __func__, 0, [&](CConfiguration& o) { return Truth(o.IsLoggedIn()); });
}

KELTO_API int Configuration_ChangePassword(KeltoConfiguration* configuration, const char* newPassword)
{
    return Read(configuration, __func__, 0,
                [&](CConfiguration& o) { return Truth(o.ChangePassword(Text(newPassword))); });
}

KELTO_API int Configuration_SyncTime(KeltoConfiguration* configuration)
{
    return Read(configuration, __func__, 0, [&](CConfiguration& o) { return Truth(o.SyncTime()); });
}

KELTO_API int Configuration_SetTime(KeltoConfiguration* configuration, int time)
{
    // The time goes to the configuration as the plain number given, without conversion or range
    // check at this level.
    return Read(configuration, __func__, 0, [&](CConfiguration& o) { return Truth(o.SetTime(time)); });
}

KELTO_API int Configuration_UpdateFirmware(KeltoConfiguration* configuration, const char* path)
{
    return Read(configuration, __func__, 0, [&](CConfiguration& o) { return Truth(o.UpdateFirmware(Text(path))); });
}

KELTO_API int Configuration_RestoreFirmware(KeltoConfiguration* configuration)
{
    return Read(configuration, __func__, 0, [&](CConfiguration& o) { return Truth(o.RestoreFirmware()); });
}

KELTO_API int Configuration_ExportLog(KeltoConfiguration* configuration, int logType, const char* path)
{
    // The log type is passed through unchecked; judging it is left to the configuration.
    return Read(configuration, __func__, 0, [&](CConfiguration& o) { return Truth(o.ExportLog(logType, Text(path))); });
}

KELTO_API int Configuration_ExportStatus(KeltoConfiguration* configuration, const char* path)
{
    return Read(configuration, __func__, 0, [&](CConfiguration& o) { return Truth(o.ExportStatus(Text(path))); });
}

KELTO_API int Configuration_ImportConfiguration(KeltoConfiguration* configuration, const char* path)
{
    return Read(configuration, __func__, 0,
                [&](CConfiguration& o) { return Truth(o.ImportConfiguration(Text(path))); });
}

KELTO_API int Configuration_ExportConfiguration(KeltoConfiguration* configuration, const char* path)
{
    return Read(configuration, __func__, 0,
                [&](CConfiguration& o) { return Truth(o.ExportConfiguration(Text(path))); });
}

KELTO_API int Configuration_ApplyChanges(KeltoConfiguration* configuration)
{
    return Read(configuration, __func__, 0, [&](CConfiguration& o) { return Truth(o.ApplyChanges()); });
}

KELTO_API int Configuration_DiscardChanges(KeltoConfiguration* configuration)
{
    return Read(configuration, __func__, 0, [&](CConfiguration& o) { return Truth(o.DiscardChanges()); });
}

KELTO_API KeltoSystemInformation* Configuration_GetSystemInformation(KeltoConfiguration* configuration)
{
    // The template arguments are spelled out because a bare nullptr fallback would be deduced as
    // std::nullptr_t and not as the handle type. The handle is borrowed: it is the same object at
    // each successful call, refreshed in place, and is not the caller's to release.
    return Read<KeltoConfiguration, KeltoSystemInformation*>(
        configuration, __func__, nullptr, [&](CConfiguration& o) { return ToHandle(o.GetSystemInformation()); });
}

KELTO_API int Configuration_GetEntriesCount(KeltoConfiguration* configuration)
{
    // Returned without Truth, since the result is a number and not a yes or no.
    return Read(configuration, __func__, 0, [&](CConfiguration& o) { return o.GetEntriesCount(); });
}

KELTO_API KeltoSettingsEntry* Configuration_GetEntryByIndex(KeltoConfiguration* configuration, int index)
{
    // Unlike the system information, each successful call makes a new entry holding one reference
    // for the caller, so reading ten entries leaves ten to release. A null entry stays a null
    // handle.
    return Read<KeltoConfiguration, KeltoSettingsEntry*>(
        configuration, __func__, nullptr, [&](CConfiguration& o) { return ToHandle(o.GetEntryByIndex(index)); });
}

KELTO_API KeltoSettingsEntry* Configuration_GetEntryByName(KeltoConfiguration* configuration, const char* name)
{
    // An empty name is refused by the configuration and gives null, so it can't be used to read
    // the first entry. The returned entry is owned by the caller, as in the lookup by index.
    return Read<KeltoConfiguration, KeltoSettingsEntry*>(
        configuration, __func__, nullptr, [&](CConfiguration& o) { return ToHandle(o.GetEntryByName(Text(name))); });
}

KELTO_API int Configuration_SetEntry(KeltoConfiguration* configuration, const char* name, const char* value)
{
    // The texts made from both arguments are temporaries that last until SetEntry has returned, so
    // it may use them during the whole exchange.
    return Read(configuration, __func__, 0,
                [&](CConfiguration& o) { return Truth(o.SetEntry(Text(name), Text(value))); });
}

KELTO_API int Configuration_RestoreEntry(KeltoConfiguration* configuration, const char* name)
{
    return Read(configuration, __func__, 0, [&](CConfiguration& o) { return Truth(o.RestoreEntry(Text(name))); });
}

KELTO_API int Configuration_GetDetectorsCount(KeltoConfiguration* configuration)
{
    // Counts through the configuration's detectors object, the same one that the get, delete and
    // apply exports for detectors work on.
    return Read(configuration, __func__, 0, [&](CConfiguration& o) { return o.GetDetectors()->Count(); });
}

KELTO_API KeltoConfigurationDetector* Configuration_Get_Detector(KeltoConfiguration* configuration, int index, int id)
{
    // Both index and id are passed on untouched; which of them decides is settled by the detectors
    // object. If it finds nothing and returns null, the handle is null too.
    return Read<KeltoConfiguration, KeltoConfigurationDetector*>(
        configuration, __func__, nullptr,
        [&](CConfiguration& o) { return ToHandle(o.GetDetectors()->GetDetector(index, id)); });
}

KELTO_API int Configuration_Delete_Detector(KeltoConfiguration* configuration, int index, int id)
{
    return Read(configuration, __func__, 0,
                [&](CConfiguration& o) { return Truth(o.GetDetectors()->Remove(index, id)); });
}

KELTO_API int Configuration_Apply_Detector(KeltoConfiguration* configuration, KeltoConfigurationDetector* detector,
                                           int action, int value)
{
    // Saved before entering the lambda, where __func__ would give another name.
    const char* exportName = __func__;
    // Two handles have to be resolved, so this uses Guarded with its own checks where the exports
    // with one handle use Read. The fallback is the no-reply result and not 0, so that the caller
    // can't mistake a failure for some other result code.
    return Guarded(CConfiguration::kResultNoReply, [&] {
        // Both handles are looked up before either is tested, so each is checked under this
        // export's name even if the other is missing.
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        CConfigDetector* editable = ConfigDetectorOf(detector, exportName);
        // A missing handle gives the same code as a missing reply. The lambda has no declared
        // return type, so this constant and the result of Set must have the same type for it to
        // compile.
        if (object == nullptr || editable == nullptr) return CConfiguration::kResultNoReply;
        // Only the detector's common record is passed, by contrast with the traffic light and
        // output actuator exports, which pass the whole editable object.
        return object->GetDetectors()->Set(action, editable->GetRecord(), value);
    });
}

KELTO_API KeltoConfigurationDetector* Configuration_New_PresenceDetector(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    // The cast gives Guarded a typed null to work with. The lambda names its return type because
    // it returns both nullptr and a handle, which can't be deduced to one type.
    return Guarded(static_cast<KeltoConfigurationDetector*>(nullptr), [&]() -> KeltoConfigurationDetector* {
        // The configuration is only checked, never used: the factory is static and receives
        // nothing from it. The new detector has no link to this configuration until
        // Configuration_Apply_Detector is called with both.
        if (ConfigurationOf(configuration, exportName) == nullptr) return nullptr;
        return ToHandle(CConfigDetectors::NewPresenceDetector());
    });
}

KELTO_API KeltoConfigurationDetector* Configuration_New_QueueDetector(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    return Guarded(static_cast<KeltoConfigurationDetector*>(nullptr), [&]() -> KeltoConfigurationDetector* {
        // Checked before the factory runs, so a call without a configuration creates nothing that
        // would have to be released.
        if (ConfigurationOf(configuration, exportName) == nullptr) return nullptr;
        return ToHandle(CConfigDetectors::NewQueueDetector());
    });
}

KELTO_API KeltoConfigurationDetector* Configuration_New_SpeedDetector(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    return Guarded(static_cast<KeltoConfigurationDetector*>(nullptr), [&]() -> KeltoConfigurationDetector* {
        if (ConfigurationOf(configuration, exportName) == nullptr) return nullptr;
        // The handle is made from the general detector type, so the ConfigurationDetector_ exports
        // accept it like that of any other kind.
        return ToHandle(CConfigDetectors::NewSpeedDetector());
    });
}

KELTO_API KeltoConfigurationDetector* Configuration_New_RedLightDetector(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    return Guarded(static_cast<KeltoConfigurationDetector*>(nullptr), [&]() -> KeltoConfigurationDetector* {
        if (ConfigurationOf(configuration, exportName) == nullptr) return nullptr;
        // Returned straight to the caller and not stored here, so this handle is the only one this
        // export leaves behind.
        return ToHandle(CConfigDetectors::NewRedLightDetector());
    });
}

KELTO_API KeltoConfigurationDetector* Configuration_New_StoppedCarDetector(KeltoConfiguration* configuration)
{
    const char* exportName = __func__;
    return Guarded(static_cast<KeltoConfigurationDetector*>(nullptr), [&]() -> KeltoConfigurationDetector* {
        if (ConfigurationOf(configuration, exportName) == nullptr) return nullptr;
        // Calling this again gives a separate result from the factory; nothing at this level
        // reuses an earlier detector.
        return ToHandle(CConfigDetectors::NewStoppedCarDetector());
    });
}

KELTO_API int Configuration_GetTrafficLightsCount(KeltoConfiguration* configuration)
{
    return Read(configuration, __func__, 0, [&](CConfiguration& o) { return o.GetTrafficLights()->Count(); });
}

KELTO_API KeltoConfigurationTrafficLight* Configuration_Get_TrafficLight(
    KeltoConfiguration* configuration, int index, int id)
{
    // Null stays null through ToHandle, so a light that is not found reaches the caller as a null
    // handle.
    return Read<KeltoConfiguration, KeltoConfigurationTrafficLight*>(
        configuration, __func__, nullptr,
        [&](CConfiguration& o) { return ToHandle(o.GetTrafficLights()->GetTrafficLight(index, id)); });
}

KELTO_API int Configuration_Delete_TrafficLight(KeltoConfiguration* configuration, int index, int id)
{
    // Works by index and id and not by handle, so the caller needs no editable light in order to
    // delete one.
    return Read(configuration, __func__, 0,
                [&](CConfiguration& o) { return Truth(o.GetTrafficLights()->Remove(index, id)); });
}

KELTO_API int Configuration_Apply_TrafficLight(KeltoConfiguration* configuration,
                                               KeltoConfigurationTrafficLight* trafficLight, int action, int value)
{
    const char* exportName = __func__;
    return Guarded(CConfiguration::kResultNoReply, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        CConfigTrafficLight* editable = ConfigTrafficLightOf(trafficLight, exportName);
        // Refuses before the editable light is dereferenced below, with the same no-reply code as
        // for detectors.
        if (object == nullptr || editable == nullptr) return CConfiguration::kResultNoReply;
        // Passes the whole light by reference, with action and value unchanged, and returns the
        // result code as it comes, without Truth.
        return object->GetTrafficLights()->ApplyTrafficLight(*editable, action, value);
    });
}

KELTO_API KeltoConfigurationTrafficLight* Configuration_New_TrafficLight(KeltoConfiguration* configuration)
{
    // Lights are created by the configuration's own collection and not by a static factory as
    // detectors are, so the configuration is really used here and Read does the handle check.
    return Read<KeltoConfiguration, KeltoConfigurationTrafficLight*>(
        configuration, __func__, nullptr,
        [&](CConfiguration& o) { return ToHandle(o.GetTrafficLights()->CreateTrafficLight()); });
}

KELTO_API int Configuration_GetOutputActuatorsCount(KeltoConfiguration* configuration)
{
    return Read(configuration, __func__, 0, [&](CConfiguration& o) { return o.GetOutputActuators()->Count(); });
}

KELTO_API KeltoConfigurationOutputActuator* Configuration_Get_OutputActuator(
    KeltoConfiguration* configuration, int index, int id)
{
    // Index and id go on unchanged, as for detectors and lights, and a null result becomes a null
    // handle.
    return Read<KeltoConfiguration, KeltoConfigurationOutputActuator*>(
        configuration, __func__, nullptr,
        [&](CConfiguration& o) { return ToHandle(o.GetOutputActuators()->GetOutputActuator(index, id)); });
}

KELTO_API int Configuration_Delete_OutputActuator(KeltoConfiguration* configuration, int index, int id)
{
    return Read(configuration, __func__, 0,
                [&](CConfiguration& o) { return Truth(o.GetOutputActuators()->Remove(index, id)); });
}

KELTO_API int Configuration_Apply_OutputActuator(KeltoConfiguration* configuration,
                                                 KeltoConfigurationOutputActuator* outputActuator, int action,
                                                 int value)
{
    const char* exportName = __func__;
    // Follows the same steps as the detector and light versions; a change to how missing handles
    // are reported should be made in all three.
    return Guarded(CConfiguration::kResultNoReply, [&] {
        CConfiguration* object = ConfigurationOf(configuration, exportName);
        CConfigOutputActuator* editable = ConfigOutputActuatorOf(outputActuator, exportName);
        if (object == nullptr || editable == nullptr) return CConfiguration::kResultNoReply;
        return object->GetOutputActuators()->ApplyOutputActuator(*editable, action, value);
    });
}

KELTO_API KeltoConfigurationOutputActuator* Configuration_New_OutputActuator(KeltoConfiguration* configuration)
{
    // Creation goes through the configuration's actuators object, so a configuration handle that
    // can't be resolved gives null and creates nothing.
    return Read<KeltoConfiguration, KeltoConfigurationOutputActuator*>(
        configuration, __func__, nullptr,
        [&](CConfiguration& o) { return ToHandle(o.GetOutputActuators()->CreateOutputActuator()); });
}

}  // extern "C"
