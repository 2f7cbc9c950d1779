// CConfigGetRedLightDetectorMsgR: the configuration reply with a red-light detector (type 187).
#pragma once
#include "CRedLightDetectorData.h"
#include "TDetectorRecordReply.h"

class CConfigGetRedLightDetectorMsgR : public TDetectorRecordReply<MT_CNF_GET_RED_LIGHT_DETECTOR_RESPONSE, CRedLightDetectorData, CLogicalDetectorData::kTypeRedLight> {
public:
    using TDetectorRecordReply::TDetectorRecordReply;
};
