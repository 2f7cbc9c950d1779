// SEngineConfig: the simulated engine's 768-byte loop and traffic-light configuration, the input
// of its configuration command. The unit fills it from the detectors file: every engine loop's
// quadrilateral (15 at most, in the order the loops take their engine positions) and the lamps
// of up to 3 traffic lights, in 640 x 480 image coordinates.
#pragma once

#include <cstddef>
#include <cstdint>

// One loop's quadrilateral, points 1 to 4.
struct SEngineLoopRegion {
    int32_t x1, y1, x2, y2, x3, y3, x4, y4;
};

struct SEngineLamp {
    int32_t type;    // 1 red, 2 green, 3 amber, 4 other
    int32_t x;
    int32_t y;
    int32_t radius;
};

struct SEngineLight {
    static constexpr int32_t kLampCount = 5;
    int32_t lampCount;
    SEngineLamp lamps[kLampCount];
};

struct SEngineConfig {
    static constexpr int32_t kLoopCount = 15;
    static constexpr int32_t kLightCount = 3;

    uint8_t initialized;   // set to 1 by the engine once it has taken the configuration
    uint8_t unused1[15];
    int32_t loopCount;     // at most 15
    int32_t lightCount;    // at most 3
    SEngineLoopRegion loops[kLoopCount];
    SEngineLight lights[kLightCount];
    uint8_t unused2[12];
};

static_assert(sizeof(SEngineLoopRegion) == 32, "loop region is 32 bytes");
static_assert(sizeof(SEngineLamp) == 16, "lamp is 16 bytes");
static_assert(sizeof(SEngineLight) == 84, "traffic light is 84 bytes");
static_assert(sizeof(SEngineConfig) == 768, "engine configuration is 768 bytes");
static_assert(offsetof(SEngineConfig, loopCount) == 16, "loop count at 16");
static_assert(offsetof(SEngineConfig, lightCount) == 20, "light count at 20");
static_assert(offsetof(SEngineConfig, loops) == 24, "loops at 24");
static_assert(offsetof(SEngineConfig, lights) == 504, "traffic lights at 504");
static_assert(offsetof(SEngineConfig, unused2) == 756, "unused tail at 756");
