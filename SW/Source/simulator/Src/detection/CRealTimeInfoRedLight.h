// CRealTimeInfoRedLight: a passing vehicle as a red-light detector reports it (the speed kind's
// values).
#pragma once

#include "CRealTimeInfoSpeed.h"

class CRealTimeInfoRedLight : public CRealTimeInfoSpeed {
public:
    CRealTimeInfoRedLight() = default;
};
