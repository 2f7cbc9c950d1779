// SCameraBuffer: one of the camera's frame buffers: the picture drawn into it and the scenario's
// frame status it shows. Rewritten by the photographer only while no frame holds it, so a frame's
// holder may read it without a lock.
#pragma once

#include <cstdint>

#include "CDib.h"

struct SCameraBuffer {
    CDib image;                    // 24 bits per pixel, the background's size
    int32_t frameStatusIndex = -1;
};
