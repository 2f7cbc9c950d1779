// CConfigDetectorRedLight: an editable red-light detector of a unit's configuration (type 4).
#pragma once

#include "CConfigDetector.h"
#include "CRedLightDetectorData.h"

class CConfigDetectorRedLight final : public TConfigDetector<CRedLightDetectorData, 4> {
private:
    ~CConfigDetectorRedLight() override = default;  // through Release only
};
