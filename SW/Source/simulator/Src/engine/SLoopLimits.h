// SLoopLimits: for one engine loop, per car kind, the rows (from the top of the background) that
// the part of the loop inside that kind's lane band covers; (-1, -1) when the band misses the loop.
#pragma once

#include <cstdint>

struct SLoopLimits {
    static constexpr int32_t kKinds = 6;

    int32_t lowest[kKinds] = {-1, -1, -1, -1, -1, -1};
    int32_t highest[kKinds] = {-1, -1, -1, -1, -1, -1};
};
