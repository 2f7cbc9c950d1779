// CConfigGetSpeedDetectorMsgR: the configuration reply with a speed detector (type 188).
#pragma once
#include "CSpeedDetectorData.h"
#include "TDetectorRecordReply.h"

class CConfigGetSpeedDetectorMsgR : public TDetectorRecordReply<MT_CNF_GET_SPEED_DETECTOR_RESPONSE, CSpeedDetectorData, CLogicalDetectorData::kTypeSpeed> {
public:
    using TDetectorRecordReply::TDetectorRecordReply;
};
