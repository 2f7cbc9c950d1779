// CConfigSetRedLightDetectorMsgQ: the configuration request to add or change a red-light detector (type 165).
#pragma once
#include "CRedLightDetectorData.h"
#include "TSetDetectorMsgQ.h"

class CConfigSetRedLightDetectorMsgQ : public TSetDetectorMsgQ<MT_CNF_SET_RED_LIGHT_DETECTOR_QUERY, CRedLightDetectorData, CLogicalDetectorData::kTypeRedLight> {
public:
    using TSetDetectorMsgQ::TSetDetectorMsgQ;
};
