/*
 * Translates between the opaque handles of the C exports and the C++ objects behind them. On the
 * way in, the handle is checked with Present, under the calling export's name, before it is turned
 * into an object pointer; on the way out, ToHandle casts the pointer back. The record functions
 * also demand a detector of the matching class. Nothing here adds or drops a reference, so
 * ownership stays with the callers.
 */
#include "ConfigurationHandles.h"

#include "CConfigDetector.h"
#include "CConfigDetectorRedLight.h"
#include "CConfigDetectorSpeed.h"
#include "CConfigDetectorStoppedCar.h"
#include "CConfigOutputActuator.h"
#include "CConfigTrafficLight.h"
#include "CConfiguration.h"
#include "CLight.h"
#include "CSettingsEntry.h"
#include "CSystemInformation.h"

namespace {

// The cast is unchecked: it is right only if the handle was made from a pointer to this same
// Object type, so each ToHandle must stay in step with its Of function.
template <class Object, class Handle>
Object* Require(Handle* handle, const char* exportName)
{
    return Present(handle, exportName) ? reinterpret_cast<Object*>(handle) : nullptr;
}

template <class Editable>
auto* KindRecord(KeltoConfigurationDetector* handle, const char* exportName, const char* kindName)
{
    CConfigDetector* detector = ConfigDetectorOf(handle, exportName);
    // A dynamic_cast of null gives null, so a missing detector needs no branch of its own.
    Editable* kind = dynamic_cast<Editable*>(detector);
    // Logs only a detector of the wrong kind: a queue detector given to SpeedRecordOf is reported
    // as not a speed detector, and the result is null.
    if (detector != nullptr && kind == nullptr)
        aLog::Error("[DLL] %s: detector %d is not a %s detector (type %d), refused.", exportName,
                    static_cast<int>(detector->GetRecord().GetId()), kindName, static_cast<int>(detector->GetKind()));
    // Points at the detector's own record, so it must not be used after the detector is gone.
    return kind != nullptr ? &kind->GetKindRecord() : nullptr;
}

}  // namespace

CConfiguration* ConfigurationOf(KeltoConfiguration* handle, const char* exportName)
{
    return Present(handle, exportName) ? FromHandle(handle) : nullptr;
}

CSettingsEntry* SettingsEntryOf(KeltoSettingsEntry* handle, const char* exportName)
{
    return Require<CSettingsEntry>(handle, exportName);
}

CSystemInformation* SystemInformationOf(KeltoSystemInformation* handle, const char* exportName)
{
    return Require<CSystemInformation>(handle, exportName);
}

CConfigDetector* ConfigDetectorOf(KeltoConfigurationDetector* handle, const char* exportName)
{
    return Require<CConfigDetector>(handle, exportName);
}

CConfigTrafficLight* ConfigTrafficLightOf(KeltoConfigurationTrafficLight* handle, const char* exportName)
{
    return Require<CConfigTrafficLight>(handle, exportName);
}

CLight* ConfigLightOf(KeltoConfigurationLight* handle, const char* exportName)
{
    return Require<CLight>(handle, exportName);
}

CConfigOutputActuator* ConfigOutputActuatorOf(KeltoConfigurationOutputActuator* handle, const char* exportName)
{
    return Require<CConfigOutputActuator>(handle, exportName);
}

CSpeedDetectorData* SpeedRecordOf(KeltoConfigurationDetector* handle, const char* exportName)
{
    return KindRecord<CConfigDetectorSpeed>(handle, exportName, "speed");
}

CRedLightDetectorData* RedLightRecordOf(KeltoConfigurationDetector* handle, const char* exportName)
{
    return KindRecord<CConfigDetectorRedLight>(handle, exportName, "red light");
}

CStoppedCarDetectorData* StoppedCarRecordOf(KeltoConfigurationDetector* handle, const char* exportName)
{
    return KindRecord<CConfigDetectorStoppedCar>(handle, exportName, "stopped car");
}

KeltoSettingsEntry* ToHandle(CSettingsEntry* entry) { return reinterpret_cast<KeltoSettingsEntry*>(entry); }
KeltoSystemInformation* ToHandle(CSystemInformation* information)
{
    return reinterpret_cast<KeltoSystemInformation*>(information);
}
// Takes the base type on purpose: a pointer to a derived detector is converted to CConfigDetector
// first, which is the type ConfigDetectorOf casts back to.
KeltoConfigurationDetector* ToHandle(CConfigDetector* detector)
{
    return reinterpret_cast<KeltoConfigurationDetector*>(detector);
}
KeltoConfigurationTrafficLight* ToHandle(CConfigTrafficLight* light)
{
    return reinterpret_cast<KeltoConfigurationTrafficLight*>(light);
}
KeltoConfigurationOutputActuator* ToHandle(CConfigOutputActuator* actuator)
{
    return reinterpret_cast<KeltoConfigurationOutputActuator*>(actuator);
}
