// The handles of the configuration exports: conversions between the opaque handles of Kelto.h and the
// library's objects, each refusing a null handle (and a detector of another kind) with an error line
// naming the export, under the rules every export follows.
#pragma once

#include "ExportRules.h"
#include "Kelto.h"
#include "aString.h"

class CConfiguration;
class CConfigDetector;
class CConfigOutputActuator;
class CConfigTrafficLight;
class CLight;
class CRedLightDetectorData;
class CSettingsEntry;
class CSpeedDetectorData;
class CStoppedCarDetectorData;
class CSystemInformation;

// Null, after the null-handle line naming the export, for a null handle.
CConfiguration* ConfigurationOf(KeltoConfiguration* handle, const char* exportName);
CSettingsEntry* SettingsEntryOf(KeltoSettingsEntry* handle, const char* exportName);
CSystemInformation* SystemInformationOf(KeltoSystemInformation* handle, const char* exportName);
CConfigDetector* ConfigDetectorOf(KeltoConfigurationDetector* handle, const char* exportName);
CConfigTrafficLight* ConfigTrafficLightOf(KeltoConfigurationTrafficLight* handle, const char* exportName);
CLight* ConfigLightOf(KeltoConfigurationLight* handle, const char* exportName);
CConfigOutputActuator* ConfigOutputActuatorOf(KeltoConfigurationOutputActuator* handle, const char* exportName);
// The kind's record of an editable detector; null, with an error line, for a null handle or another kind.
CSpeedDetectorData* SpeedRecordOf(KeltoConfigurationDetector* handle, const char* exportName);
CRedLightDetectorData* RedLightRecordOf(KeltoConfigurationDetector* handle, const char* exportName);
CStoppedCarDetectorData* StoppedCarRecordOf(KeltoConfigurationDetector* handle, const char* exportName);

KeltoSettingsEntry* ToHandle(CSettingsEntry* entry);
KeltoSystemInformation* ToHandle(CSystemInformation* information);
KeltoConfigurationDetector* ToHandle(CConfigDetector* detector);
KeltoConfigurationTrafficLight* ToHandle(CConfigTrafficLight* light);
KeltoConfigurationOutputActuator* ToHandle(CConfigOutputActuator* actuator);

// A text from the application; null reads as "".
inline aString Text(const char* text)
{
    return aString(text != nullptr ? text : "");
}
