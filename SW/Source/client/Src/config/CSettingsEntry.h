// CSettingsEntry: one variable of a unit's configuration server (name, value, a description in each of
// two languages), handed to the application as a snapshot. Reference counted: the count is 1 when made,
// held by whoever obtained it; the Release that brings it to 0 deletes it, from any thread.
#pragma once

#include <cstdint>

#include "aString.h"
#include "aSyncRefCounter.h"

class CSettingsEntry : public aSyncRefCounter {
public:
    CSettingsEntry(const aString& name, const aString& value, const aString& description1,
                   const aString& description2);

    aString GetName() const { return name_; }
    // May hold a secret: never log it.
    aString GetValue() const { return value_; }
    // Language 1 or 2; any other language gives "".
    aString GetDescription(int32_t language) const;

protected:
    ~CSettingsEntry() override;

private:
    const aString name_;
    const aString value_;
    const aString description1_;
    const aString description2_;
};
