// The System_ exports.
#include <memory>

#include "CSystem.h"
#include "CSystemEH.h"
#include "ExportRules.h"
#include "ExportSystem.h"

extern "C" {

KELTO_API int System_Initialize(const char* configurationFile, const char* logFile, KeltoRealTimeCallback realTime,
                                KeltoIncidenceCallback incidence, KeltoSummaryCallback summary,
                                KeltoNotificationCallback notification, KeltoInputChangedCallback inputChanged)
{
    return Guarded(0, [&] {
        if (GetExportSystem() != nullptr) {
            // A second system would fight the first for its port and leave it running for ever.
            aLog::Error("[DLL] System is already initialized: call System_Terminate first.");
            return 0;
        }
        std::unique_ptr<CSystemEH> handler(
            new CSystemEH(realTime, incidence, summary, notification, inputChanged));
        CSystem* system = new CSystem();
        SetExportSystem(system);
        return Truth(system->Initialize(aString(configurationFile), aString(logFile), handler.release()));
    });
}

KELTO_API void System_Terminate(void)
{
    GuardedVoid([] {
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
    });
}

KELTO_API int System_get_Status(void)
{
    return Guarded(0, [] {
        CSystem* system = RequireSystem();
        return Truth(system != nullptr && system->GetStatus());
    });
}

KELTO_API int System_get_Units_Count(void)
{
    return Guarded(0, [] {
        CSystem* system = RequireSystem();
        return system != nullptr ? system->GetUnits().GetCount() : 0;
    });
}

KELTO_API KeltoUnit* System_get_Units_Item(int index)
{
    return Guarded<KeltoUnit*>(nullptr, [&]() -> KeltoUnit* {
        CSystem* system = RequireSystem();
        if (system == nullptr || !InRange(index, system->GetUnits().GetCount())) return nullptr;
        return ToHandle(system->GetUnits().FindIndex(index)->GetValue());
    });
}

KELTO_API KeltoUnit* System_get_Units_Id(int unitId)
{
    return Guarded<KeltoUnit*>(nullptr, [&] { return UnitOfSystem(unitId); });
}

}  // extern "C"
