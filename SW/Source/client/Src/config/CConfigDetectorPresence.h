// CConfigDetectorPresence: an editable presence detector of a unit's configuration (type 3).
#pragma once

#include "CConfigDetector.h"
#include "CPresenceDetectorData.h"

class CConfigDetectorPresence final : public TConfigDetector<CPresenceDetectorData, 3> {
private:
    ~CConfigDetectorPresence() override = default;  // through Release only
};
