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

    void Dump() const override;
};
