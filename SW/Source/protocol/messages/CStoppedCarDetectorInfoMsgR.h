// CStoppedCarDetectorInfoMsgR: the stopped-car detector information response (type 79).
#pragma once
#include "CStoppedCarDetectorData.h"
#include "TDetectorRecordReply.h"

// The base template supplies the constructors; its three arguments fix the message type, the
// record class and the logical detector type.
class CStoppedCarDetectorInfoMsgR : public TDetectorRecordReply<MT_STOPPED_CAR_DETECTOR_INFORMATION_RESPONSE, CStoppedCarDetectorData, CLogicalDetectorData::kTypeStoppedCar> {
public:
    using TDetectorRecordReply::TDetectorRecordReply;

    void Dump() const override;
};
