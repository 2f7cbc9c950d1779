// SEngineResult: the simulated engine's 264-byte result record for one frame, as command 107
// leaves it at the start of the engine's command buffer: the buffer index / computed flag word,
// one result per configured loop (15 at most) and the colour words of traffic lights 1 to 3.
#pragma once

#include <cstddef>
#include <cstdint>

// One loop's result; percentage and movement mean something only when occupied is 1.
struct SEngineLoopResult {
    uint8_t occupied;      // 1 when a vehicle covers part of the loop
    uint8_t unused[3];
    int32_t movement;      // 2 moving, 0 not moving
    int32_t percentage;    // -100..100: positive from the vehicle's front edge, negative from its back
    int32_t stationary;    // 1 not moving, 0 moving, 2 undetermined
};

struct SEngineResult {
    static constexpr int32_t kLoopCount = 15;
    static constexpr int32_t kLightCount = 3;

    int32_t focus;          // left from earlier commands; not part of the result
    int32_t reserved;       // left from earlier commands; not part of the result
    int32_t flag;           // input: camera buffer index; output: 1 when loop occupancy was computed
    SEngineLoopResult loops[kLoopCount];
    int32_t lightColour[kLightCount];  // 0 none, 1 red, 2 green, 3 amber

    // True when occupancy was computed for this frame (the flag word reads 1, not a buffer index).
    bool IsOccupancyComputed() const { return flag == 1; }
    // The loop's result, or null for a position outside 0..14.
    const SEngineLoopResult* GetLoop(int32_t position) const
    {
        return position >= 0 && position < kLoopCount ? &loops[position] : nullptr;
    }
};

static_assert(sizeof(SEngineLoopResult) == 16, "loop result is 16 bytes");
static_assert(offsetof(SEngineLoopResult, movement) == 4, "movement at 4");
static_assert(offsetof(SEngineLoopResult, percentage) == 8, "percentage at 8");
static_assert(offsetof(SEngineLoopResult, stationary) == 12, "stationary at 12");
static_assert(sizeof(SEngineResult) == 264, "engine result is 264 bytes");
static_assert(offsetof(SEngineResult, flag) == 8, "flag word at 8");
static_assert(offsetof(SEngineResult, loops) == 12, "loop results at 12");
static_assert(offsetof(SEngineResult, lightColour) == 252, "light colours at 252");
