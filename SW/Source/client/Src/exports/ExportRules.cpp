/*
 * Shared checks behind the exports: null pointers and bad positions are logged and become false,
 * and a unit id is resolved through the current system.
 */
#include "ExportRules.h"

#include "CSystem.h"
#include "ExportSystem.h"

bool Present(const void* pointer, const char* exportName)
{
    if (pointer != nullptr) return true;
    aLog::Error("[DLL] %s: null handle or pointer refused.", exportName);
    return false;
}

bool InRange(int32_t index, int32_t count)
{
    // A count of 0 refuses every index.
    if (index >= 0 && index < count) return true;
    aLog::Error("[DLL] Index out of range.");
    return false;
}

KeltoUnit* UnitOfSystem(int32_t unitId)
{
    CSystem* system = RequireSystem();
    return system != nullptr ? ToHandle(system->GetUnitById(unitId)) : nullptr;
}
