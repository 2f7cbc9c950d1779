// CSpeedDetectorInfoMsgR: the speed detector information response (type 74).
#pragma once
#include "CSpeedDetectorData.h"
#include "TDetectorRecordReply.h"

// The base template supplies the constructors; its arguments fix the message type, the record
// class and the logical detector type.
class CSpeedDetectorInfoMsgR : public TDetectorRecordReply<MT_SPEED_DETECTOR_INFORMATION_RESPONSE, CSpeedDetectorData, CLogicalDetectorData::kTypeSpeed> {
public:
    using TDetectorRecordReply::TDetectorRecordReply;

    void Dump() const override;
};
