// CConfigSetPresenceDetectorMsgQ: the configuration request to add or change a presence detector (type 163).
#pragma once
#include "CPresenceDetectorData.h"
#include "TSetDetectorMsgQ.h"

class CConfigSetPresenceDetectorMsgQ : public TSetDetectorMsgQ<MT_CNF_SET_PRESENCE_DETECTOR_QUERY, CPresenceDetectorData, CLogicalDetectorData::kTypePresence> {
public:
    using TSetDetectorMsgQ::TSetDetectorMsgQ;
};
