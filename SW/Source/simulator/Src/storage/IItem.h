// IItem: the base of everything a historic stores (incidences, summaries): it keeps the names of
// the files the item has written, so the historic can size and remove them.
#pragma once

#include <cstdint>

#include "aList.h"
#include "aString.h"

class IItem {
public:
    IItem() = default;
    IItem(const IItem&) = delete;
    IItem& operator=(const IItem&) = delete;
    virtual ~IItem() = default;

    // Writes the item's files into the folder under the item number; false when any write failed.
    virtual bool Save(const aString& folder, int32_t number) = 0;

    // "folder/%.8d_%d.jpg" (number, picture) for the extension "jpg", else "folder/%.8d.ext".
    static aString MakeFileName(const aString& folder, int32_t number, const char* extension, int32_t picture = 0);

    const aList<aString>& GetFileNames() const { return fileNames_; }

protected:
    void AddFileName(const aString& name) { fileNames_.AddTail(name); }

private:
    aList<aString> fileNames_;
};
