// SFrameBuffer: the record of one camera buffer held by a frame: which buffer and when it was
// captured. Made by CCamera::Capture, owned by the frame, given back to the camera (which frees it)
// when the frame is destroyed.
#pragma once

#include <cstdint>

struct SFrameBuffer {
    int32_t index = -1;          // the camera buffer, 0 .. CCamera::kBufferCount - 1
    int64_t seconds = 0;         // capture time: whole seconds since the epoch
    int64_t microseconds = 0;    // and microseconds within the second (a multiple of 1,000)
};
