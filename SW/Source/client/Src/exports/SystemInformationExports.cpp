// The SystemInformation_ exports: a unit's system information, borrowed from its configuration.
#include "CSystemInformation.h"
#include "ConfigurationHandles.h"
#include "CopyText.h"
#include "Kelto.h"

extern "C" {

// Reads the texts, times and hardware version of a CSystemInformation. Each export resolves the
// handle with SystemInformationOf; on null the text getters leave the caller's buffer as it was,
// and the others return 0 or null. There is no reference counting here, so a handle must not be
// used after the configuration it was borrowed from is gone.
KELTO_API void SystemInformation_get_Name(KeltoSystemInformation* information, char* buffer, int size)
{
    CSystemInformation* object = SystemInformationOf(information, __func__);
    if (object != nullptr) CopyText(object->GetName().CStr(), buffer, size);
}

KELTO_API void SystemInformation_get_SerialNumber(KeltoSystemInformation* information, char* buffer, int size)
{
    CSystemInformation* object = SystemInformationOf(information, __func__);
    if (object != nullptr) CopyText(object->GetSerialNumber().CStr(), buffer, size);
}

KELTO_API void SystemInformation_get_MacAddress(KeltoSystemInformation* information, char* buffer, int size)
{
    CSystemInformation* object = SystemInformationOf(information, __func__);
    if (object != nullptr) CopyText(object->GetMacAddress().CStr(), buffer, size);
}

KELTO_API int SystemInformation_get_ProductionDate(KeltoSystemInformation* information)
{
    CSystemInformation* object = SystemInformationOf(information, __func__);
    return object != nullptr ? object->GetProductionDate() : 0;
}

// 0 stands for a handle that did not resolve, so it should not be read as a time.
KELTO_API int SystemInformation_get_BootTime(KeltoSystemInformation* information)
{
    CSystemInformation* object = SystemInformationOf(information, __func__);
    return object != nullptr ? object->GetBootTime() : 0;
}

KELTO_API KeltoVersionInformation*SystemInformation_get_HardwareVersion(KeltoSystemInformation* information)
{
    CSystemInformation* object = SystemInformationOf(information, __func__);
    // The handle is the address of the very object the getter refers to, not of a copy. It is
    // valid only as long as that object lives, and the caller has not been given a reference to
    // release.
    return object != nullptr ? ToHandle(&object->GetHardwareVersion()) : nullptr;
}

}  // extern "C"
