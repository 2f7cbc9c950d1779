// CQueueDetectorInfoMsgR: the queue detector information response (type 76).
#pragma once
#include "CQueueDetectorData.h"
#include "TDetectorRecordReply.h"

// Differs from the presence response only in its template arguments: message type, record class
// and kind must be changed together.
class CQueueDetectorInfoMsgR : public TDetectorRecordReply<MT_QUEUE_DETECTOR_INFORMATION_RESPONSE, CQueueDetectorData, CLogicalDetectorData::kTypeQueue> {
public:
    using TDetectorRecordReply::TDetectorRecordReply;

    void Dump() const override;
};
