// TTrafficLightRecordReply: a reply that carries one traffic light's record at 17: the traffic-light
// information response (78) and the configuration traffic-light reply (190). Written in the
// query's version but at most current[Type]; a received reply is kept in the layout received, and a
// version-0 reply is turned into version 1 by Upgrade (lamps multiplied by 4) before its record is used.
#pragma once
#include "CTrafficLightRecordMsg.h"

template <uint16_t Type>
class TTrafficLightRecordReply : public CTrafficLightRecordMsg {
public:
    static constexpr uint16_t kType = Type;
    static constexpr int32_t kRecordOffset = 17;

    // Built for sending: answers the query whose id is queryId, in min(version, current[Type]).
    TTrafficLightRecordReply(uint32_t unitId, uint32_t queryId, uint16_t version, const CTrafficLightData& light)
        : CTrafficLightRecordMsg(Type, kRecordOffset, unitId, queryId, version, light)
    {
    }
    // From a received datagram (kept in the layout received).
    TTrafficLightRecordReply(const uint8_t* bytes, int32_t length) : CTrafficLightRecordMsg(bytes, length) {}

    // The record as held, or null.
    const uint8_t* GetRecord() const { return RecordAt(kRecordOffset); }
    // Reads the record of either version at full scale.
    bool ReadTrafficLight(CTrafficLightData& light) const { return ReadRecordAt(kRecordOffset, light); }
    // Rewrites a version-0 datagram as version 1; true when it holds version 1.
    bool Upgrade() { return UpgradeAt(kRecordOffset); }
    // The version-1 record, read by a holder that may change the message: a version-0 reply is
    // first rewritten as version 1; null when it cannot be (a lamp value too large to scale).
    const uint8_t* GetRecord() { return Upgrade() ? RecordAt(kRecordOffset) : nullptr; }
};
