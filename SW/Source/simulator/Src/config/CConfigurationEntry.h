// CConfigurationEntry: one variable the configuration server offers: a "Section/Key" setting of
// the globals file with its current value, its default from the defaults file and its two
// descriptions. Values whose key is "Password" are secrets: Dump shows them as "******".
#pragma once

#include <cstdint>

#include "aString.h"

class CConfigurationEntry {
public:
    CConfigurationEntry();
    virtual ~CConfigurationEntry();

    // Name, value (also the value last applied) and default value; the descriptions follow the name.
    void Init(const aString& name, const aString& value, const aString& defaultValue);

    const aString& GetName() const { return Name; }
    const aString& GetValue() const { return Value; }
    const aString& GetDefaultValue() const { return DefaultValue; }
    bool IsOptional() const { return Optional; }
    // Language 1: "Description of variable <name>"; 2: the Spanish one (UTF-8); "" otherwise.
    aString GetDescription(int32_t language) const;

    // Always succeeds; the caller refuses values the globals file cannot hold.
    bool SetValue(const aString& value);
    void RestoreDefault();
    // The value becomes the one last loaded or written to the globals file.
    void Discard();
    // The current value has been written to the globals file.
    void MarkApplied();

    // True for a name whose key (the text after the last "/") is "Password" in any case.
    static bool IsSecretName(const char* name);
    // True for a text that holds a control character other than TAB (below 0x20, or 0x7F): no value or
    // password a settings file holds may carry one, as readers break lines at some of them.
    static bool HoldsControlChar(const char* text);
    // The value as it may appear in a log line or a Dump: "******" for a secret.
    aString GetPrintableValue() const;

    virtual void Dump() const;

private:
    aString Name;
    aString Value;
    aString Description1;
    aString Description2;
    aString DefaultValue;
    bool Optional;
    aString AppliedValue;  // the value as in the globals file
};
