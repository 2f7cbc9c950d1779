/*
 * Copies one frame's data into its own storage, so a filled snapshot depends on no buffer of the
 * caller. Fill checks its arguments before it writes the first field, and the indexed getters
 * answer 0 or false for an index out of range. Nothing here locks, so Fill must be finished before
 * threads share the snapshot.
 */
#include "CSimuSnapshot.h"

CSimuSnapshot::CSimuSnapshot()
    : loopStates_(), loopCount_(0), outputs_(), inputs_(), redLights_(), redLightCount_(0)
{
}

CSimuSnapshot::~CSimuSnapshot() = default;

bool CSimuSnapshot::Fill(const uint8_t* jpeg, int32_t jpegLength, const int32_t* loopStates,
                         int32_t loopCount, const int32_t* outputs, const int32_t* inputs,
                         const bool* redLightFlags, int32_t redLightCount)
{
    if (loopCount < 0 || loopCount > kMaxLoopStates || redLightCount < 0 ||
        redLightCount > kMaxRedLightFlags || jpegLength < 0)
        return false;
    // A null array is refused only when its count promises entries; outputs and inputs may be null
    // and then read as zeros.
    if ((loopCount > 0 && loopStates == nullptr) || (redLightCount > 0 && redLightFlags == nullptr))
        return false;
    if (jpeg != nullptr && jpegLength != 0)
        jpeg_.assign(jpeg, jpeg + jpegLength);
    else
        jpeg_.clear();
    loopCount_ = loopCount;
    // Runs over the whole array, so entries left by an earlier, longer Fill are cleared.
    for (int32_t i = 0; i < kMaxLoopStates; ++i)
        loopStates_[i] = i < loopCount ? loopStates[i] : 0;
    for (int32_t i = 0; i < kOutputCount; ++i)
        outputs_[i] = outputs != nullptr ? outputs[i] : 0;
    for (int32_t i = 0; i < kInputCount; ++i)
        inputs_[i] = inputs != nullptr ? inputs[i] : 0;
    redLightCount_ = redLightCount;
    for (int32_t i = 0; i < kMaxRedLightFlags; ++i)
        redLights_[i] = i < redLightCount ? redLightFlags[i] : false;
    return true;
}

int32_t CSimuSnapshot::GetLoopState(int32_t loop) const
{
    return loop >= 0 && loop < loopCount_ ? loopStates_[loop] : 0;
}

int32_t CSimuSnapshot::GetOutput(int32_t output) const
{
    return output >= 0 && output < kOutputCount ? outputs_[output] : 0;
}

int32_t CSimuSnapshot::GetInput(int32_t input) const
{
    return input >= 0 && input < kInputCount ? inputs_[input] : 0;
}

bool CSimuSnapshot::GetRedLight(int32_t light) const
{
    return light >= 0 && light < redLightCount_ ? redLights_[light] : false;
}
