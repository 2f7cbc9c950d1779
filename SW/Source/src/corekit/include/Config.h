// Config: the reader of INI-style settings files. The file is read once, when the object is built;
// values are addressed as "Section/Key", compared without regard to case, with keys and values
// trimmed. "#" starts a comment line. A lookup goes through an index built while reading (the first
// line of each lower-cased, trimmed key), so it costs the same whatever the file's size.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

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
    // Lower-cased and trimmed: the form in which keys are compared.
    static std::string KeyForm(const aString& key);

    std::vector<aString> lines_;
    std::unordered_map<std::string, size_t> firstLineOfKey_;  // lines without "=" are not entries
    bool loaded_;
};
