#include "CHistoricSummaries.h"

#include "CSummary.h"
#include "aFileSystem.h"
#include "aGuard.h"
#include "aLog.h"

CItem* CHistoricSummaries::LoadItem(const aString& folder, int32_t number)
{
    CItem* item = nullptr;
    A_GUARD_BEGIN
    if (!aFileSystem::FileExists(CItem::GetFileName(folder, number, CItem::kTextFile, 0))) return nullptr;
    item = new CSummary();
    item->Load(folder, number);
    if (!item->IsLoaded()) {  // a truncated or garbled file: the number holds no item
        item->Release();
        item = nullptr;
    }
    A_GUARD_END
    return item;
}

void CHistoricSummaries::DeleteItem(const aString& folder, int32_t number)
{
    A_GUARD_BEGIN
    aString text = CItem::GetFileName(folder, number, CItem::kTextFile, 0);
    if (aFileSystem::FileExists(text) && !aFileSystem::RemoveFile(text))
        aLog::Warning("Unit %d, Historic %s: can't remove %s", GetUnitId(), folder.CStr(), text.CStr());
    A_GUARD_END
}
