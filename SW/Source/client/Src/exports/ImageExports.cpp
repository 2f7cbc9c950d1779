// The Image_ exports.
#include "CImage.h"
#include "ExportRules.h"

extern "C" {

// Gives C callers reference counting, the two-part timestamp and the bytes of a CImage. Such
// handles come from Incidence_get_Images_Item.
KELTO_API void Image_AddRef(KeltoImage* image)
{
    Act(image, __func__, [](CImage& o) { o.AddRef(); });
}

KELTO_API void Image_Release(KeltoImage* image)
{
    Act(image, __func__, [](CImage& o) { o.Release(); });
}

KELTO_API int Image_get_Timestamp_Seconds(KeltoImage* image)
{
    return Read(image, __func__, 0, [](CImage& o) { return static_cast<int>(o.GetTimestampSeconds()); });
}

KELTO_API int Image_get_Timestamp_USeconds(KeltoImage* image)
{
    return Read(image, __func__, 0, [](CImage& o) { return static_cast<int>(o.GetTimestampUSeconds()); });
}

// The fallback is -1 here, not the 0 of the timestamps; otherwise the result of GetBuffer is
// passed on as it is.
KELTO_API int Image_get_Buffer(KeltoImage* image, char* buffer, int size)
{
    return Read(image, __func__, -1, [&](CImage& o) { return o.GetBuffer(buffer, size); });
}

}  // extern "C"
