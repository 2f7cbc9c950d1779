// The SettingsEntry_ exports: a variable of a unit, reference counted.
#include "CSettingsEntry.h"
#include "ConfigurationHandles.h"
#include "CopyText.h"
#include "Kelto.h"

extern "C" {

// Gives C callers the reference count and the texts of a CSettingsEntry. Every export first
// resolves the handle with SettingsEntryOf and does nothing more when that yields null.
KELTO_API void SettingsEntry_AddRef(KeltoSettingsEntry* entry)
{
    CSettingsEntry* object = SettingsEntryOf(entry, __func__);
    if (object != nullptr) object->AddRef();
}

KELTO_API void SettingsEntry_Release(KeltoSettingsEntry* entry)
{
    CSettingsEntry* object = SettingsEntryOf(entry, __func__);
    if (object != nullptr) object->Release();
}

// If the handle does not resolve, the buffer is left untouched, so a caller should set it to a
// known text first.
KELTO_API void SettingsEntry_get_Name(KeltoSettingsEntry* entry, char* buffer, int size)
{
    CSettingsEntry* object = SettingsEntryOf(entry, __func__);
    // Fetching and copying stay in one statement, so a temporary string returned by the getter
    // would live until the copy is done.
    if (object != nullptr) CopyText(object->GetName().CStr(), buffer, size);
}

KELTO_API void SettingsEntry_get_Value(KeltoSettingsEntry* entry, char* buffer, int size)
{
    CSettingsEntry* object = SettingsEntryOf(entry, __func__);
    if (object != nullptr) CopyText(object->GetValue().CStr(), buffer, size);
}

KELTO_API void SettingsEntry_get_Description(KeltoSettingsEntry* entry, int language, char* buffer, int size)
{
    CSettingsEntry* object = SettingsEntryOf(entry, __func__);
    if (object != nullptr) CopyText(object->GetDescription(language).CStr(), buffer, size);
}

}  // extern "C"
