// CSummarySpeed: the summary of a speed detector (the path summary as it is).
#pragma once

#include "CSummaryPath.h"

class CSummarySpeed : public CSummaryPath {
public:
    CSummarySpeed(const aList<int32_t>& speedLimits, const aList<int32_t>& lengthLimits)
        : CSummaryPath(speedLimits, lengthLimits)
    {
    }
};
