// The VersionInformation_ exports.
#include "CVersionInfo.h"
#include "CopyText.h"
#include "ExportRules.h"

extern "C" {

KELTO_API void VersionInformation_get_Name(KeltoVersionInformation* version, char* buffer, int size)
{
    // The lambda captures buffer and size by reference, so it has to run before this function
    // returns. Even if GetName returns a temporary, that lives until the end of the full
    // expression, so the CStr pointer outlasts the CopyText call.
    Act(version, __func__, [&](CVersionInfo& v) { CopyText(v.GetName().CStr(), buffer, size); });
}

KELTO_API int VersionInformation_get_Major(KeltoVersionInformation* version)
{
    return Read(version, __func__, 0, [](CVersionInfo& v) { return v.GetMajor(); });
}

KELTO_API int VersionInformation_get_Minor(KeltoVersionInformation* version)
{
    return Read(version, __func__, 0, [](CVersionInfo& v) { return v.GetMinor(); });
}

KELTO_API int VersionInformation_get_Revision(KeltoVersionInformation* version)
{
    return Read(version, __func__, 0, [](CVersionInfo& v) { return v.GetRevision(); });
}

}  // extern "C"
