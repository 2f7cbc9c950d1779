// CSimuSnapshot: what the scenario hands a snapshot sink after a processed frame: a JPEG of the
// frame, the detectors' loop states, the outputs, the inputs and the red-light flags.
// Reference counted; the creator holds the first reference.
#pragma once

#include <cstdint>
#include <vector>

#include "aSyncRefCounter.h"

class CSimuSnapshot : public aSyncRefCounter {
public:
    static constexpr int32_t kMaxLoopStates = 15;
    static constexpr int32_t kOutputCount = 6;
    static constexpr int32_t kInputCount = 2;
    static constexpr int32_t kMaxRedLightFlags = 3;

    CSimuSnapshot();

    // Copies everything in. The JPEG is kept only when both its buffer and its length are not
    // zero. False, nothing changed, when a count is negative or above its maximum.
    bool Fill(const uint8_t* jpeg, int32_t jpegLength, const int32_t* loopStates, int32_t loopCount,
              const int32_t* outputs, const int32_t* inputs, const bool* redLightFlags,
              int32_t redLightCount);

    const std::vector<uint8_t>& GetJpeg() const { return jpeg_; }
    int32_t GetJpegLength() const { return static_cast<int32_t>(jpeg_.size()); }
    int32_t GetLoopCount() const { return loopCount_; }
    int32_t GetLoopState(int32_t loop) const;
    int32_t GetOutputCount() const { return kOutputCount; }
    int32_t GetOutput(int32_t output) const;
    int32_t GetInputCount() const { return kInputCount; }
    int32_t GetInput(int32_t input) const;
    int32_t GetRedLightCount() const { return redLightCount_; }
    bool GetRedLight(int32_t light) const;

protected:
    ~CSimuSnapshot() override;

private:
    std::vector<uint8_t> jpeg_;
    int32_t loopStates_[kMaxLoopStates];
    int32_t loopCount_;
    int32_t outputs_[kOutputCount];
    int32_t inputs_[kInputCount];
    bool redLights_[kMaxRedLightFlags];
    int32_t redLightCount_;
};
