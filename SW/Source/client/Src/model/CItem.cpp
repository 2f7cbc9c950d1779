/*
 * Supplies the fallbacks for items without a file format, which store nothing and match no filter,
 * and the file naming that item kinds share when saving and loading.
 */
#include "CItem.h"

#include "aLog.h"

// The item kinds override these three with their own files.
void CItem::Load(const aString& /*folder*/, int32_t number)
{
    SetNumber(number);
}

bool CItem::Save(const aString& folder, int32_t number)
{
    aLog::Error("CItem::Save: no file format for item %s%.8d", folder.CStr(), number);
    return false;
}

bool CItem::Match(CFilter* /*filter*/)
{
    return false;
}

aString CItem::GetFileName(const aString& folder, int32_t number, int32_t kind, int32_t n)
{
    // The number is padded to eight digits: 42 gives 00000042.txt, 00000042_1.jpg for n 1, and
    // 00000042.avi. Only pictures use n.
    switch (kind) {
    case kTextFile:
        return aString::Format("%s%.8d.txt", folder.CStr(), number);
    case kPictureFile:
        return aString::Format("%s%.8d_%d.jpg", folder.CStr(), number, n);
    case kVideoFile:
        return aString::Format("%s%.8d.avi", folder.CStr(), number);
    default:
        aLog::Error("CItem::GetFileName: Unknown type %d %s%.8d", kind, folder.CStr(), number);
        return aString::Format("%s%.8d.txt", folder.CStr(), number);
    }
}
