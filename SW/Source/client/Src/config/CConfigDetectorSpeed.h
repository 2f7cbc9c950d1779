// CConfigDetectorSpeed: an editable speed detector of a unit's configuration (type 1).
#pragma once

#include "CConfigDetector.h"
#include "CSpeedDetectorData.h"

class CConfigDetectorSpeed final : public TConfigDetector<CSpeedDetectorData, 1> {
private:
    ~CConfigDetectorSpeed() override = default;  // through Release only
};
