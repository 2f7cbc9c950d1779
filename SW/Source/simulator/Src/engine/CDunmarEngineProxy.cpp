/*
 * Callers hand in plain values, and this code turns them into the byte blocks the engine reads.
 * Both commands follow one path under the engine's lock: copy the input struct into the command
 * buffer, run the command, read the answer from that same buffer. Initialize has to come first
 * because it stores the engine that live-image calls use.
 */
#include "CDunmarEngineProxy.h"

#include <cstring>

#include "DSP.h"
#include "SEngineConfig.h"
#include "aGuard.h"
#include "aLog.h"
#include "aScopedLock.h"

CDunmarEngineProxy::CDunmarEngineProxy() : engine_(nullptr) {}

CDunmarEngineProxy::~CDunmarEngineProxy() = default;

bool CDunmarEngineProxy::Initialize(DSP* engine, const SEngineConfig& config)
{
    engine_ = engine;
    if (engine_ == nullptr) {
        aLog::Error("CDunmarEngineProxy::Initialize: Null DSP");
        return false;
    }
    // Held until the answer is read. The engine's own calls work in the same buffer, so releasing
    // it earlier could let another command overwrite the input or the answer.
    aScopedLock lock(engine_->GetLock());
    uint8_t* buffer = engine_->GetCommandBuffer();
    bool executed = false;
    int32_t initialized = 0;
    if (buffer != nullptr) {
        std::memcpy(buffer, &config, sizeof(config));
        executed = engine_->ExecCommand(DSP::kConfigureLoops, sizeof(SEngineConfig), 1, 0);
        // The engine copies the configuration back even when it refuses it, with this field at 0.
        initialized = buffer[offsetof(SEngineConfig, initialized)];
    }
    if (!executed || initialized == 0) {
        aLog::Error("CDunmarEngineProxy::Initialize error (IsInitialized=%d || ExecCommand result %d).", initialized,
                    executed ? 1 : 0);
        return false;
    }
    return true;
}

bool CDunmarEngineProxy::LiveImage(int32_t callerWord, int32_t x1, int32_t x2, int32_t y1, int32_t y2, bool zoom,
                                   int32_t* result, void* smallBuffer)
{
    bool done = false;
    A_GUARD_BEGIN
    if (smallBuffer == nullptr) {
        aLog::Error("CDunmarEngineProxy::HandleFrame smallBuffer (%d) null", 0);
        return false;
    }
    done = RunLiveImage(callerWord, x1, x2, y1, y2, zoom, result);
    if (!done)
        aLog::Error("CDunmarEngineProxy::LiveImage error (ExecCommand result %d).", 0);
    A_GUARD_END
    return done;
}

bool CDunmarEngineProxy::RunLiveImage(int32_t callerWord, int32_t x1, int32_t x2, int32_t y1, int32_t y2, bool zoom,
                                      int32_t* result)
{
    // Initialize stores the engine before configuring it, so a refused configuration does not stop
    // live-image calls; a missing engine does.
    if (engine_ == nullptr)
        return false;
    aScopedLock lock(engine_->GetLock());
    uint8_t* buffer = engine_->GetCommandBuffer();
    if (buffer == nullptr)
        return false;
    DSP::SLiveImageBlock block;
    std::memset(&block, 0, sizeof(block));
    block.x1 = x1;
    block.x2 = x2;
    block.y1 = y1;
    block.y2 = y2;
    block.zoom = zoom ? 1 : 0;
    block.smallBuffer = 0;  // the buffer stays with the caller; the engine does not use it
    block.callerWord = callerWord;
    std::memcpy(buffer, &block, sizeof(block));
    if (!engine_->ExecCommand(DSP::kLiveImage, sizeof(block), 4, 0))
        return false;
    std::memcpy(&block, buffer, sizeof(block));
    // The engine returns the focus in x1, over the input coordinate. On failure the caller's
    // result is left as it was.
    if (result != nullptr)
        *result = block.x1;
    return true;
}
