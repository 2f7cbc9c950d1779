/*
 * Builds an item's file name with the number padded to eight digits: 42 with picture 3 gives
 * folder/00000042_3.jpg.
 */
#include "IItem.h"

#include <cstring>

aString IItem::MakeFileName(const aString& folder, int32_t number, const char* extension, int32_t picture)
{
    if (extension != nullptr && std::strcmp(extension, "jpg") == 0)
        return aString::Format("%s/%.8d_%d.jpg", folder.CStr(), number, picture);
    return aString::Format("%s/%.8d.%s", folder.CStr(), number, extension != nullptr ? extension : "");
}
