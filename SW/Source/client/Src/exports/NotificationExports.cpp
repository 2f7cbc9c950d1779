// The Notification_ exports.
#include "CNotification.h"
#include "ExportRules.h"

extern "C" {

// Reads the code and the unit of a CNotification. The unit comes from the notification itself, not
// from a lookup by id in the system.
KELTO_API int Notification_get_Code(KeltoNotification* notification)
{
    return Read(notification, __func__, 0, [](CNotification& n) { return n.GetCode(); });
}

KELTO_API KeltoUnit* Notification_get_Unit(KeltoNotification* notification)
{
    return Read<KeltoNotification, KeltoUnit*>(notification, __func__, nullptr,
                                               [](CNotification& n) { return ToHandle(n.GetUnit()); });
}

}  // extern "C"
