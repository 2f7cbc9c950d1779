// CConfigGetQueueDetectorMsgR: the configuration reply with a queue detector (type 186).
#pragma once
#include "CQueueDetectorData.h"
#include "TDetectorRecordReply.h"

class CConfigGetQueueDetectorMsgR : public TDetectorRecordReply<MT_CNF_GET_QUEUE_DETECTOR_RESPONSE, CQueueDetectorData, CLogicalDetectorData::kTypeQueue> {
public:
    using TDetectorRecordReply::TDetectorRecordReply;
};
