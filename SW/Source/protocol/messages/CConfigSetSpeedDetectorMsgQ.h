// CConfigSetSpeedDetectorMsgQ: the configuration request to add or change a speed detector (type 166).
#pragma once
#include "CSpeedDetectorData.h"
#include "TSetDetectorMsgQ.h"

class CConfigSetSpeedDetectorMsgQ : public TSetDetectorMsgQ<MT_CNF_SET_SPEED_DETECTOR_QUERY, CSpeedDetectorData, CLogicalDetectorData::kTypeSpeed> {
public:
    using TSetDetectorMsgQ::TSetDetectorMsgQ;
};
