// CPresenceDetectorInfoMsgR: the presence detector information response (type 75).
#pragma once
#include "CPresenceDetectorData.h"
#include "TDetectorRecordReply.h"

// The template arguments fix the message type, the record class and the detector kind; the
// constructors are inherited, so none are written here.
class CPresenceDetectorInfoMsgR : public TDetectorRecordReply<MT_PRESENCE_DETECTOR_INFORMATION_RESPONSE, CPresenceDetectorData, CLogicalDetectorData::kTypePresence> {
public:
    using TDetectorRecordReply::TDetectorRecordReply;

    void Dump() const override;
};
