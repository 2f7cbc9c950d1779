// VersionInfo: the process-wide map of version texts ("File name", "File version", "Product name",
// ...), filled at start-up before other threads run and only read afterwards.
#pragma once

#include <cstdint>

#include "aMap.h"
#include "aString.h"

class VersionInfo {
public:
    // The one map of the process; never destroyed.
    static aMap<aString, aString>& GetMap();
    static void SetAt(const char* key, const char* value);
};

// Copies the value of key into buffer (zero-filled, at most size - 1 characters) and returns its
// length; "" and 0 for an absent key; 0 and nothing touched for a null buffer or size <= 0.
int32_t GetVersionInfo(const char* key, char* buffer, int32_t size);
// "\n", one "key: value" line per entry in map order, "\n" to standard output.
void PrintVersionInfo();
// True, after printing the map, when an argument after the program name is "-v" or "--version".
bool CheckVersionArgument(const char* const* argv, int argc);
