// IEngineHost: what the simulated engine reads from the unit that owns it: the scenario, the
// camera's buffers and bitmap sizes, and the unit's compression quality. The simulated unit
// (CUnit) implements it over its camera; tests use a fake. Called under the engine's lock, on the
// frame processor's thread and on the threads that run engine commands.
//
// - GetSimu: the scenario; null when there is none.
// - GetCameraBuffer: the camera buffer entry, null outside the camera's pool.
// - GetBackgroundWidth / GetBackgroundHeight: the road bitmap's size (640 x 480), 0 when unknown.
// - GetCarWidth / GetCarHeight: the size of a car kind's bitmap (kinds 0..5); -1 or less when
//   unknown.
// - GetCompressionQuality: "Global/CompressionQuality" (10..90).
#pragma once

#include <cstdint>

class CSimu;
struct SCameraBuffer;

class IEngineHost {
public:
    virtual ~IEngineHost() = default;

    virtual CSimu* GetSimu() = 0;
    virtual SCameraBuffer* GetCameraBuffer(int32_t index) = 0;
    virtual int32_t GetBackgroundWidth() const = 0;
    virtual int32_t GetBackgroundHeight() const = 0;
    virtual int32_t GetCarWidth(int32_t kind) const = 0;
    virtual int32_t GetCarHeight(int32_t kind) const = 0;
    virtual int32_t GetCompressionQuality() const = 0;
};
