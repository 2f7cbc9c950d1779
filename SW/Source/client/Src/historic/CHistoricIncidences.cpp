#include "CHistoricIncidences.h"

#include <cstring>

#include "CIncidence.h"
#include "aFileSystem.h"
#include "aGuard.h"
#include "aLog.h"

namespace {

// True for "<prefix><digits>.jpg".
bool IsPictureOf(const aString& name, const aString& prefix)
{
    const char* text = name.CStr();
    size_t length = static_cast<size_t>(name.GetLength());
    size_t start = static_cast<size_t>(prefix.GetLength());
    if (length < start + 5 || std::strncmp(text, prefix.CStr(), start) != 0) return false;
    if (std::strcmp(text + length - 4, ".jpg") != 0) return false;
    for (size_t i = start; i < length - 4; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

}  // namespace

CItem* CHistoricIncidences::LoadItem(const aString& folder, int32_t number)
{
    return LoadNew(folder, number, [](CHistoric& historic) -> CItem* {
        CIncidence* incidence = new CIncidence();
        incidence->SetHistoricLock(historic.GetSharedLock());
        return incidence;
    });
}

// The text file tells the pictures and the video; files of the number that it does not name (or all of
// them, when it is gone) are removed by their names, so that nothing of an evicted item stays behind.
void CHistoricIncidences::DeleteItem(const aString& folder, int32_t number)
{
    A_GUARD_BEGIN
    std::vector<aString> files;
    files.push_back(CItem::GetFileName(folder, number, CItem::kTextFile, 0));
    CItem* item = LoadItem(folder, number);
    if (item != nullptr) {
        CIncidence* incidence = dynamic_cast<CIncidence*>(item);
        if (incidence != nullptr && !incidence->GetVideoLocation().IsEmpty())
            files.push_back(incidence->GetVideoLocation());
        item->Release();
    }
    aString prefix = aString::Format("%.8d_", number);
    for (const aString& name : FindFiles(folder, (prefix + "*.jpg").CStr()))
        if (IsPictureOf(name, prefix)) files.push_back(folder + name);
    files.push_back(CItem::GetFileName(folder, number, CItem::kVideoFile, 0));
    for (const aString& file : files) {
        if (aFileSystem::FileExists(file) && !aFileSystem::RemoveFile(file))
            aLog::Warning("Unit %d, Historic %s: can't remove %s", GetUnitId(), folder.CStr(), file.CStr());
    }
    A_GUARD_END
}
