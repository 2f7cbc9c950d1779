// CRealTimeInfoMsgE: the real-time information event (type 4): one detector's real-time record.
#pragma once
#include "CRealTimeRecordMsg.h"

class CRealTimeInfoMsgE : public CRealTimeRecordMsg {
public:
    static constexpr uint16_t kType = MT_REAL_TIME_INFORMATION;

    // Built for sending: a new message id, version current[4].
    CRealTimeInfoMsgE(const CRealTimeInfoData& record, uint32_t unitId);
    // From a received datagram.
    CRealTimeInfoMsgE(const uint8_t* bytes, int32_t length);

    void Dump() const override;
};
