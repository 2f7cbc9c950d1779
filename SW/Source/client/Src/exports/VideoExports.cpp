// The Video_ exports.
#include "CVideo.h"
#include "ExportRules.h"

extern "C" {

KELTO_API void Video_AddRef(KeltoVideo* video)
{
    Act(video, __func__, [](CVideo& o) { o.AddRef(); });
}

KELTO_API void Video_Release(KeltoVideo* video)
{
    // Gives back one reference, such as one taken through Video_AddRef; a caller must not use the
    // pointer after giving back its last one.
    Act(video, __func__, [](CVideo& o) { o.Release(); });
}

KELTO_API int Video_get_IniTimestamp_Seconds(KeltoVideo* video)
{
    // The cast makes the lambda return int whatever integer type the getter has, matching the
    // export's return type. Seconds and USeconds are read by separate calls, so a caller needs
    // both for the full time.
    return Read(video, __func__, 0, [](CVideo& o) { return static_cast<int>(o.GetIniTimestampSeconds()); });
}

KELTO_API int Video_get_IniTimestamp_USeconds(KeltoVideo* video)
{
    return Read(video, __func__, 0, [](CVideo& o) { return static_cast<int>(o.GetIniTimestampUSeconds()); });
}

KELTO_API int Video_get_EndTimestamp_Seconds(KeltoVideo* video)
{
    return Read(video, __func__, 0, [](CVideo& o) { return static_cast<int>(o.GetEndTimestampSeconds()); });
}

KELTO_API int Video_get_EndTimestamp_USeconds(KeltoVideo* video)
{
    return Read(video, __func__, 0, [](CVideo& o) { return static_cast<int>(o.GetEndTimestampUSeconds()); });
}

KELTO_API int Video_get_Duration(KeltoVideo* video)
{
    return Read(video, __func__, 0, [](CVideo& o) { return static_cast<int>(o.GetDuration()); });
}

KELTO_API int Video_get_Framerate(KeltoVideo* video)
{
    return Read(video, __func__, 0, [](CVideo& o) { return o.GetFramerate(); });
}

KELTO_API int Video_get_Width(KeltoVideo* video)
{
    return Read(video, __func__, 0, [](CVideo& o) { return o.GetWidth(); });
}

KELTO_API int Video_get_Height(KeltoVideo* video)
{
    return Read(video, __func__, 0, [](CVideo& o) { return o.GetHeight(); });
}

KELTO_API int Video_get_Location(KeltoVideo* video, char* buffer, int size)
{
    // Unlike VersionInformation_get_Name, this hands buffer and size to the object itself and
    // passes its int result back, hence Read and not Act.
    return Read(video, __func__, 0, [&](CVideo& o) { return o.GetLocation(buffer, size); });
}

}  // extern "C"
