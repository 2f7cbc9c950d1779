// CItem (client library): the base of the items a unit's historic stores and hands to the application
// (incidences and summaries): a reference count and the item's number in its historic.
#pragma once

#include <cstdint>

#include "CRefCounter.h"
#include "aString.h"

class CFilter;

class CItem : public CRefCounter {
public:
    // Kinds of CItem::GetFileName.
    static constexpr int32_t kTextFile = 0;
    static constexpr int32_t kPictureFile = 1;  // n counts from 1
    static constexpr int32_t kVideoFile = 2;

    // 0 until the item is stored or loaded.
    int32_t GetNumber() const { return number_; }
    void SetNumber(int32_t number) { number_ = number; }
    // True once Load read the item's files whole; a missing, truncated or garbled file leaves it false.
    bool IsLoaded() const { return loaded_; }

    // Reads the item stored under number in folder (ending in a slash); sets the number.
    virtual void Load(const aString& folder, int32_t number);
    // Writes the item's files under number in folder; false (with a log line) when it cannot.
    virtual bool Save(const aString& folder, int32_t number);
    // Whether the item passes the historic's filter.
    virtual bool Match(CFilter* filter);

    // "%s%.8d.txt", "%s%.8d_%d.jpg" or "%s%.8d.avi" of the folder (ending in a slash) and number; an
    // unknown kind logs an error and gives the text name.
    static aString GetFileName(const aString& folder, int32_t number, int32_t kind, int32_t n);

protected:
    // One reference, the creator's.
    CItem() : number_(0), loaded_(false) {}
    ~CItem() override {}
    void SetLoaded(bool loaded) { loaded_ = loaded; }

private:
    int32_t number_;
    bool loaded_;
};
