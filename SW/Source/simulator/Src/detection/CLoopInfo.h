// CLoopInfo: one sample of one loop in one frame (occupied, motion, position along the detector's
// region, loop state and the frame's id and time). A sample belongs to the loop history holding it.
#pragma once

#include <cstdint>

// The plain values of a loop sample.
struct SLoopSample {
    bool occupied = false;
    int32_t motion = 0;
    int32_t frameId = -1;
    int32_t position = -1;  // millimetres
    int32_t state = 0;      // 0 empty, 1 full, 2 and 3 partly covered
    int64_t time = -1;      // microseconds since the epoch
};

class CLoopInfo : public SLoopSample {
public:
    CLoopInfo() = default;
    virtual ~CLoopInfo() = default;
};
