/*
 * Holds one setting as a current value, the value last applied and a default. Edits and
 * RestoreDefault change only the current value; afterwards MarkApplied confirms it or Discard
 * returns to the applied one. Init comes first, since it sets the name on which the descriptions
 * and the masking of secrets depend.
 */
#include "CConfigurationEntry.h"

#include <cstdio>
#include <cstring>

CConfigurationEntry::CConfigurationEntry() : Optional(false) {}

CConfigurationEntry::~CConfigurationEntry() {}

void CConfigurationEntry::Init(const aString& name, const aString& value, const aString& defaultValue)
{
    Name = name;
    Value = value;
    AppliedValue = value;
    DefaultValue = defaultValue;
    Description1 = aString("Description of variable ") + name;
    // The two escaped bytes are the UTF-8 form of an accented o; the escape ends at the n because
    // that is no hex digit.
    Description2 = aString("Descripci\xC3\xB3n de la variable ") + name;
    Optional = false;
}

aString CConfigurationEntry::GetDescription(int32_t language) const
{
    if (language == 1)
        return Description1;
    if (language == 2)
        return Description2;
    return aString();
}

bool CConfigurationEntry::SetValue(const aString& value)
{
    Value = value;
    return true;
}

void CConfigurationEntry::RestoreDefault()
{
    Value = DefaultValue;
}

void CConfigurationEntry::Discard()
{
    Value = AppliedValue;
}

void CConfigurationEntry::MarkApplied()
{
    AppliedValue = Value;
}

bool CConfigurationEntry::IsSecretName(const char* name)
{
    if (name == nullptr)
        return false;
    const char* slash = std::strrchr(name, '/');
    // A name without a slash is taken whole as the key.
    const aString key(slash ? slash + 1 : name);
    return key.ToLower().Compare("password") == 0;
}

bool CConfigurationEntry::HoldsControlChar(const char* text)
{
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        // Without the unsigned cast, UTF-8 bytes from 0x80 up could be negative and count as
        // control characters.
        const unsigned char c = static_cast<unsigned char>(*p);
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return true;
    }
    return false;
}

aString CConfigurationEntry::GetPrintableValue() const
{
    return IsSecretName(Name.CStr()) ? aString("******") : Value;
}

void CConfigurationEntry::Dump() const
{
    // The default of a secret is masked too, which GetPrintableValue does not cover.
    const bool secret = IsSecretName(Name.CStr());
    std::printf("CConfigurationEntry::Dump() BEGIN ...\n");
    std::printf("Name          = %s\n", Name.CStr());
    std::printf("Value         = %s\n", GetPrintableValue().CStr());
    std::printf("Description1   = %s\n", Description1.CStr());
    std::printf("Description2   = %s\n", Description2.CStr());
    std::printf("DefaultValue  = %s\n", secret ? "******" : DefaultValue.CStr());
    std::printf("Optional      = %s\n", Optional ? "yes" : "no");
    std::printf("CConfigurationEntry::Dump() END\n");
}
