// The files of a local historic folder as the library names them, for the tests that read them back.
#pragma once
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

namespace fake {

// The stored name of an item: its number as "%.8d", then the suffix.
inline std::string Stored(int32_t number, const std::string& suffix)
{
    char name[32];
    std::snprintf(name, sizeof name, "%.8d", number);
    return name + suffix;
}

// The first and last number written in the folder's cache.dat; {-1, 0} when it cannot be read.
inline std::pair<int32_t, int32_t> CacheRange(const std::string& folder)
{
    std::ifstream in(folder + "/cache.dat");
    int32_t first = -1, last = 0;
    if (!(in >> first >> last))
        return {-1, 0};
    return {first, last};
}

inline bool IsTemporary(const std::string& name)
{
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
}

}  // namespace fake
