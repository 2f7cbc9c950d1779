// CConfigDetectorStoppedCar: an editable stopped-car detector of a unit's configuration (type 5).
#pragma once

#include "CConfigDetector.h"
#include "CStoppedCarDetectorData.h"

class CConfigDetectorStoppedCar final : public TConfigDetector<CStoppedCarDetectorData, 5> {
private:
    ~CConfigDetectorStoppedCar() override = default;  // through Release only
};
