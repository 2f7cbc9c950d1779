// CRedLightDetectorInfoMsgR: the red-light detector information response (type 73).
#pragma once
#include "CRedLightDetectorData.h"
#include "TDetectorRecordReply.h"

// The base template supplies the constructors; its three arguments fix the message type, the
// record class and the logical detector type.
class CRedLightDetectorInfoMsgR : public TDetectorRecordReply<MT_RED_LIGHT_DETECTOR_INFORMATION_RESPONSE, CRedLightDetectorData, CLogicalDetectorData::kTypeRedLight> {
public:
    using TDetectorRecordReply::TDetectorRecordReply;

    void Dump() const override;
};
