// CLoopInfoQueue: a sample of a queue band, with the band state of its frame.
#pragma once

#include "CLoopInfo.h"

class CLoopInfoQueue : public CLoopInfo {
public:
    int32_t bandState = 2;  // 2 free, 1 timing a still vehicle, 0 queued, 3 emptying
};
