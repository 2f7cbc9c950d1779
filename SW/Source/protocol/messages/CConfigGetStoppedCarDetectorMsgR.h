// CConfigGetStoppedCarDetectorMsgR: the configuration reply with a stopped-car detector (type 191).
#pragma once
#include "CStoppedCarDetectorData.h"
#include "TDetectorRecordReply.h"

class CConfigGetStoppedCarDetectorMsgR : public TDetectorRecordReply<MT_CNF_GET_STOPPED_CAR_DETECTOR_RESPONSE, CStoppedCarDetectorData, CLogicalDetectorData::kTypeStoppedCar> {
public:
    using TDetectorRecordReply::TDetectorRecordReply;
};
