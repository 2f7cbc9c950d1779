// CFrame::ProcessDsp: a frame through the simulated engine, and the process-wide engine flag.
#include <atomic>
#include <cstring>

#include "CFrame.h"
#include "CSimu.h"
#include "DSP.h"
#include "SFrameBuffer.h"
#include "aLog.h"

namespace {

std::atomic<int32_t>& EngineFlag()
{
    static std::atomic<int32_t> flag(0);
    return flag;
}

// What detectors see of a frame while a zoom request blinds the engine: no loop occupied, every
// loop undetermined, no light colour.
void MaskForZoom(SEngineResult& result)
{
    for (SEngineLoopResult& loop : result.loops) {
        loop.occupied = 0;
        loop.movement = 0;
        loop.percentage = 0;
        loop.stationary = 2;
    }
    for (int32_t& colour : result.lightColour)
        colour = 0;
}

}  // namespace

bool CFrame::ProcessDsp(DSP& engine, CSimu* simu)
{
    std::memset(&engineResult_, 0, sizeof(engineResult_));
    bool processed = false;
    if (buffer_ == nullptr) {
        aLog::Error("FrameProcessorTask: Frame %d has no camera buffer; not run through the engine", id_);
    } else {
        SEngineResult result;
        processed = engine.ProcessFrame(buffer_->index, result);
        // A refused frame keeps a cleared result rather than what the engine held from another frame.
        if (processed)
            engineResult_ = result;
    }
    EngineFlag().store(engineResult_.flag);
    if (simu != nullptr && simu->GetZoomRequest()) {
        MaskForZoom(engineResult_);
        simu->CheckZoomRequest();
    }
    return processed;
}

int32_t CFrame::GetEngineFlag() { return EngineFlag().load(); }
