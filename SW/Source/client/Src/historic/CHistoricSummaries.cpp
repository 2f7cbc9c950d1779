/*
 * Supplies the item class and the file removal that CHistoric calls when it loads, moves its
 * cursor or evicts.
 */
#include "CHistoricSummaries.h"

#include "CSummary.h"
#include "aFileSystem.h"
#include "aGuard.h"
#include "aLog.h"

CItem* CHistoricSummaries::LoadItem(const aString& folder, int32_t number)
{
    // The lambda captures nothing, so it converts to the plain function pointer that LoadNew
    // takes.
    return LoadNew(folder, number, [](CHistoric&) -> CItem* { return new CSummary(); });
}

void CHistoricSummaries::DeleteItem(const aString& folder, int32_t number)
{
    A_GUARD_BEGIN
    aString text = CItem::GetFileName(folder, number, CItem::kTextFile, 0);
    // A file already gone is no failure; a failed removal is only logged, and CHistoric::Add still
    // drops the number.
    if (aFileSystem::FileExists(text) && !aFileSystem::RemoveFile(text))
        aLog::Warning("Unit %d, Historic %s: can't remove %s", GetUnitId(), folder.CStr(), text.CStr());
    A_GUARD_END
}
