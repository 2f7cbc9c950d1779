// CTrafficLightInfoMsgR: the traffic-light information response (type 78): one traffic light's
// record at 17, written in the query's version but at most current[78]; a version-0 reply is
// turned into version 1 by Upgrade (lamps multiplied by 4) before its record is used.
#pragma once
#include "CTrafficLightRecordMsg.h"

class CTrafficLightInfoMsgR : public CTrafficLightRecordMsg {
public:
    static constexpr uint16_t kType = MT_TRAFFIC_LIGHT_INFORMATION_RESPONSE;
    static constexpr int32_t kRecordOffset = 17;

    // Built for sending: answers the query whose id is queryId, in min(version, current[78]).
    CTrafficLightInfoMsgR(uint32_t unitId, uint32_t queryId, uint16_t version, const CTrafficLightData& light);
    // From a received datagram (kept in the layout received).
    CTrafficLightInfoMsgR(const uint8_t* bytes, int32_t length);

    // The record as held, or null.
    const uint8_t* GetRecord() const { return RecordAt(kRecordOffset); }
    // Reads the record of either version at full scale.
    bool ReadTrafficLight(CTrafficLightData& light) const { return ReadRecordAt(kRecordOffset, light); }
    // Rewrites a version-0 datagram as version 1; true when it holds version 1.
    bool Upgrade() { return UpgradeAt(kRecordOffset); }

    void Dump() const override;
};
