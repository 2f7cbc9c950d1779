// The UnitStatus_ exports.
#include "CUnitStatus.h"
#include "ExportRules.h"

extern "C" {

// __func__ passes the export's own name to Read, so the name follows the function if it is
// renamed.
KELTO_API int UnitStatus_get_Status(KeltoUnitStatus* status)
{
    return Read(status, __func__, 0, [](CUnitStatus& s) { return Truth(s.GetStatus()); });
}

KELTO_API int UnitStatus_get_Communication(KeltoUnitStatus* status)
{
    return Read(status, __func__, 0, [](CUnitStatus& s) { return Truth(s.GetCommunication()); });
}

}  // extern "C"
