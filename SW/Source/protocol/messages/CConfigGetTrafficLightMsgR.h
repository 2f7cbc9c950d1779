// CConfigGetTrafficLightMsgR: the configuration reply with one traffic light (type 190): the record
// at 17 in the layout of the reply's version; a version-0 reply is turned into version 1 by Upgrade
// (lamps multiplied by 4) before its record is used.
#pragma once
#include "CTrafficLightRecordMsg.h"

class CConfigGetTrafficLightMsgR : public CTrafficLightRecordMsg {
public:
    static constexpr uint16_t kType = MT_CNF_GET_TRAFFIC_LIGHT_RESPONSE;
    static constexpr int32_t kRecordOffset = 17;

    // Built for sending: answers the request whose id is queryId, in min(version, current[190]).
    CConfigGetTrafficLightMsgR(uint32_t unitId, uint32_t queryId, uint16_t version, const CTrafficLightData& light);
    // From a received datagram (kept in the layout received).
    CConfigGetTrafficLightMsgR(const uint8_t* bytes, int32_t length);

    const uint8_t* GetRecord() const { return RecordAt(kRecordOffset); }
    bool ReadTrafficLight(CTrafficLightData& light) const { return ReadRecordAt(kRecordOffset, light); }
    // Rewrites a version-0 datagram as version 1; true when it holds version 1.
    bool Upgrade() { return UpgradeAt(kRecordOffset); }
};
