/*
 * Builds an entry from four texts that never change afterwards, so reading them needs no lock, and
 * picks the description by language number.
 */
#include "CSettingsEntry.h"

CSettingsEntry::CSettingsEntry(const aString& name, const aString& value, const aString& description1,
                               const aString& description2)
    : name_(name), value_(value), description1_(description1), description2_(description2)
{
}

CSettingsEntry::~CSettingsEntry() = default;

aString CSettingsEntry::GetDescription(int32_t language) const
{
    if (language == 1) return description1_;
    if (language == 2) return description2_;
    return aString();
}
