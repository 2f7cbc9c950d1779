// Config: the reader of INI-style settings files. The file is read once, when the object is built;
// values are addressed as "Section/Key", compared without regard to case, with keys and values
// trimmed. "#" starts a comment line.
#pragma once

#include <cstdint>

#include "aList.h"
#include "aString.h"

class Config {
public:
    // A file that cannot be opened gives an empty Config after an Error log line.
    explicit Config(const char* path);
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;
    ~Config();

    // Number of stored lines (sections, comments and empty lines are not stored).
    int32_t GetCount() const;
    // The stored line's text before and after its first "="; false outside 0..count-1 or without "=".
    bool GetEntry(int32_t index, aString& key, aString& value) const;
    // The trimmed value of the first line whose key matches; value is emptied first.
    bool GetString(const char* key, aString& value) const;
    // A wholly numeric base-10 value inside the 32-bit range; value is changed only on success.
    bool GetInt(const char* key, int32_t& value) const;

    bool IsLoaded() const { return loaded_; }

private:
    void ReadFile(const char* path);
    void AddLine(aString line, aString& section);

    aList<aString> lines_;
    bool loaded_;
};
