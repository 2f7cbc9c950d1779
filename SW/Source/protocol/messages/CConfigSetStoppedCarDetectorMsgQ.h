// CConfigSetStoppedCarDetectorMsgQ: the configuration request to add or change a stopped-car detector (type 172).
#pragma once
#include "CStoppedCarDetectorData.h"
#include "TSetDetectorMsgQ.h"

class CConfigSetStoppedCarDetectorMsgQ : public TSetDetectorMsgQ<MT_CNF_SET_STOPPED_CAR_DETECTOR_QUERY, CStoppedCarDetectorData, CLogicalDetectorData::kTypeStoppedCar> {
public:
    using TSetDetectorMsgQ::TSetDetectorMsgQ;
};
