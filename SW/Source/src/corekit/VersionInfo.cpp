/*
 * Keeps one table of version strings for the whole process and serves it as text copied into a
 * caller's buffer or as a listing on standard output. The command-line check starts the listing
 * itself, and its result tells the caller that this happened.
 */
#include "VersionInfo.h"

#include <cstdio>
#include <cstring>

aMap<aString, aString>& VersionInfo::GetMap()
{
    // Built at the first call and never deleted, so static constructors and destructors elsewhere
    // can use it in any order.
    static aMap<aString, aString>* map = new aMap<aString, aString>();
    return *map;
}

void VersionInfo::SetAt(const char* key, const char* value)
{
    GetMap().SetAt(aString(key), aString(value));
}

int32_t GetVersionInfo(const char* key, char* buffer, int32_t size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    std::memset(buffer, 0, static_cast<size_t>(size));
    aString value;
    if (!VersionInfo::GetMap().Lookup(aString(key), value))
        return 0;
    // One byte stays for the terminator the memset left: "1.2.3" with size 4 gives "1.2" and
    // returns 3.
    int32_t length = value.GetLength() < size - 1 ? value.GetLength() : size - 1;
    std::memcpy(buffer, value.CStr(), static_cast<size_t>(length));
    return length;
}

void PrintVersionInfo()
{
    std::fputs("\n", stdout);
    aMap<aString, aString>& map = VersionInfo::GetMap();
    for (aMap<aString, aString>::Iterator it = map.Begin(); !it.IsEnd(); it.Next())
        std::printf("%s: %s\n", it.GetKey().CStr(), it.GetValue().CStr());
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

bool CheckVersionArgument(const char* const* argv, int argc)
{
    if (argv == nullptr)
        return false;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr)
            continue;
        if (std::strcmp(argv[i], "-v") == 0 || std::strcmp(argv[i], "--version") == 0) {
            PrintVersionInfo();
            return true;
        }
    }
    return false;
}
