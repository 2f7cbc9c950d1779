// The System_, Unit_ (identity and status), UnitStatus_ and Notification_ exports.
#include <memory>

#include "CNotification.h"
#include "CSystem.h"
#include "CSystemEH.h"
#include "CUnit.h"
#include "CUnitStatus.h"
#include "ExportSystem.h"
#include "Kelto.h"
#include "aLog.h"

namespace {

CUnit* ToUnit(KeltoUnit* handle) { return reinterpret_cast<CUnit*>(handle); }
KeltoUnit* ToHandle(CUnit* unit) { return reinterpret_cast<KeltoUnit*>(unit); }

}  // namespace

extern "C" {

KELTO_API int System_Initialize(const char* configurationFile, const char* logFile, KeltoRealTimeCallback realTime,
                                KeltoIncidenceCallback incidence, KeltoSummaryCallback summary,
                                KeltoNotificationCallback notification, KeltoInputChangedCallback inputChanged)
{
    if (GetExportSystem() != nullptr) {
        // A second system would fight the first for its port and leave it running for ever.
        aLog::Error("[DLL] System is already initialized: call System_Terminate first.");
        return 0;
    }
    std::unique_ptr<CSystemEH> handler(new CSystemEH(realTime, incidence, summary, notification, inputChanged));
    CSystem* system = new CSystem();
    SetExportSystem(system);
    return system->Initialize(aString(configurationFile), aString(logFile), handler.release()) ? 1 : 0;
}

KELTO_API void System_Terminate(void)
{
    CSystem* system = RequireSystem();
    if (system == nullptr) return;
    if (system->IsCallbackThread()) {
        // Terminating would wait for the very thread that runs this callback.
        aLog::Error("[DLL] System_Terminate called from a library callback: refused.");
        return;
    }
    system->Terminate(true);
    // Forgotten before it is freed: a late caller meets "not initialized", never a freed system.
    SetExportSystem(nullptr);
    delete system;
}

KELTO_API int System_get_Status(void)
{
    CSystem* system = RequireSystem();
    return system != nullptr && system->GetStatus() ? 1 : 0;
}

KELTO_API int System_get_Units_Count(void)
{
    CSystem* system = RequireSystem();
    return system != nullptr ? system->GetUnits().GetCount() : 0;
}

KELTO_API KeltoUnit* System_get_Units_Item(int index)
{
    CSystem* system = RequireSystem();
    if (system == nullptr) return nullptr;
    auto* node = system->GetUnits().FindIndex(index);
    if (node == nullptr) {
        aLog::Error("[DLL] Index out of range.");
        return nullptr;
    }
    return ToHandle(node->GetValue());
}

KELTO_API KeltoUnit* System_get_Units_Id(int unitId)
{
    CSystem* system = RequireSystem();
    return system != nullptr ? ToHandle(system->GetUnitById(unitId)) : nullptr;
}

KELTO_API int Unit_get_Id(KeltoUnit* unit)
{
    return ToUnit(unit)->GetId();
}

KELTO_API KeltoUnitStatus* Unit_get_Status(KeltoUnit* unit)
{
    return reinterpret_cast<KeltoUnitStatus*>(ToUnit(unit)->GetStatus());
}

KELTO_API int UnitStatus_get_Status(KeltoUnitStatus* status)
{
    return reinterpret_cast<CUnitStatus*>(status)->GetStatus() ? 1 : 0;
}

KELTO_API int UnitStatus_get_Communication(KeltoUnitStatus* status)
{
    return reinterpret_cast<CUnitStatus*>(status)->GetCommunication() ? 1 : 0;
}

KELTO_API int Notification_get_Code(KeltoNotification* notification)
{
    return reinterpret_cast<CNotification*>(notification)->GetCode();
}

KELTO_API KeltoUnit* Notification_get_Unit(KeltoNotification* notification)
{
    return ToHandle(reinterpret_cast<CNotification*>(notification)->GetUnit());
}

}  // extern "C"
