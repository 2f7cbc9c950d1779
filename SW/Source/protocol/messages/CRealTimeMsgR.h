// CRealTimeMsgR: the real-time response (type 65): one detector's current real-time record.
#pragma once
#include "CRealTimeRecordMsg.h"

class CRealTimeMsgR : public CRealTimeRecordMsg {
public:
    static constexpr uint16_t kType = MT_REAL_TIME_RESPONSE;

    // Built for sending: answers the query whose id is queryId, version current[65].
    CRealTimeMsgR(uint32_t unitId, uint32_t queryId, const CRealTimeInfoData& record);
    // From a received datagram.
    CRealTimeMsgR(const uint8_t* bytes, int32_t length);

    // The occupation (the u32 at 39) as a number, converted by value.
    float GetOccupationValue() const { return static_cast<float>(GetU32(39)); }

    void Dump() const override;
};
