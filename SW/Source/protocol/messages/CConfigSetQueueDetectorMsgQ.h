// CConfigSetQueueDetectorMsgQ: the configuration request to add or change a queue detector (type 164).
#pragma once
#include "CQueueDetectorData.h"
#include "TSetDetectorMsgQ.h"

class CConfigSetQueueDetectorMsgQ : public TSetDetectorMsgQ<MT_CNF_SET_QUEUE_DETECTOR_QUERY, CQueueDetectorData, CLogicalDetectorData::kTypeQueue> {
public:
    using TSetDetectorMsgQ::TSetDetectorMsgQ;
};
