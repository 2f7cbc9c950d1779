// CDunmarEngineProxy: the unit's side of the engine commands it runs itself: the loop and
// traffic-light configuration (command 105) and the live-image focus (command 108). Each fills the
// engine's command buffer, runs the command and reads the output under the engine's lock.
#pragma once

#include <cstdint>

class DSP;
struct SEngineConfig;

class CDunmarEngineProxy {
public:
    CDunmarEngineProxy();
    CDunmarEngineProxy(const CDunmarEngineProxy&) = delete;
    CDunmarEngineProxy& operator=(const CDunmarEngineProxy&) = delete;
    virtual ~CDunmarEngineProxy();

    // Stores the engine (borrowed; it must outlive the proxy) and runs the configuration on it;
    // false, logged, for a null engine, a refused configuration or an engine that did not take it.
    bool Initialize(DSP* engine, const SEngineConfig& config);
    // The focus of the live-image window (x1, x2, y1, y2 in 640 x 480 coordinates, rows from the
    // top) into result when given; false, logged, without a small buffer or when the command fails.
    bool LiveImage(int32_t callerWord, int32_t x1, int32_t x2, int32_t y1, int32_t y2, bool zoom, int32_t* result,
                   void* smallBuffer);

    DSP* GetEngine() const { return engine_; }

private:
    bool RunLiveImage(int32_t callerWord, int32_t x1, int32_t x2, int32_t y1, int32_t y2, bool zoom, int32_t* result);

    DSP* engine_;
};
