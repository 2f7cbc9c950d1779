// The Region_ exports.
#include "CRegion.h"
#include "ExportRules.h"

extern "C" {

// Reads the eight ints of a CRegion, one per call, with 0 as the fallback. A 0 can therefore be a
// real value as well as the sign of a refused handle. Reading a whole region takes eight separate
// calls, and nothing here holds the region unchanged between them.
KELTO_API int Region_get_X1(KeltoRegion* region)
{
    return Read(region, __func__, 0, [](CRegion& o) { return o.GetX1(); });
}

KELTO_API int Region_get_X2(KeltoRegion* region)
{
    return Read(region, __func__, 0, [](CRegion& o) { return o.GetX2(); });
}

KELTO_API int Region_get_X3(KeltoRegion* region)
{
    return Read(region, __func__, 0, [](CRegion& o) { return o.GetX3(); });
}

KELTO_API int Region_get_X4(KeltoRegion* region)
{
    return Read(region, __func__, 0, [](CRegion& o) { return o.GetX4(); });
}

KELTO_API int Region_get_Y1(KeltoRegion* region)
{
    return Read(region, __func__, 0, [](CRegion& o) { return o.GetY1(); });
}

KELTO_API int Region_get_Y2(KeltoRegion* region)
{
    return Read(region, __func__, 0, [](CRegion& o) { return o.GetY2(); });
}

KELTO_API int Region_get_Y3(KeltoRegion* region)
{
    return Read(region, __func__, 0, [](CRegion& o) { return o.GetY3(); });
}

KELTO_API int Region_get_Y4(KeltoRegion* region)
{
    return Read(region, __func__, 0, [](CRegion& o) { return o.GetY4(); });
}

}  // extern "C"
