// CConfigGetPresenceDetectorMsgR: the configuration reply with a presence detector (type 185).
#pragma once
#include "CPresenceDetectorData.h"
#include "TDetectorRecordReply.h"

class CConfigGetPresenceDetectorMsgR : public TDetectorRecordReply<MT_CNF_GET_PRESENCE_DETECTOR_RESPONSE, CPresenceDetectorData, CLogicalDetectorData::kTypePresence> {
public:
    using TDetectorRecordReply::TDetectorRecordReply;
};
