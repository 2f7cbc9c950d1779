// CConfigDetectorQueue: an editable queue detector of a unit's configuration (type 2).
#pragma once

#include "CConfigDetector.h"
#include "CQueueDetectorData.h"

class CConfigDetectorQueue final : public TConfigDetector<CQueueDetectorData, 2> {
private:
    ~CConfigDetectorQueue() override = default;  // through Release only
};
