// CConfigGetDetectorsCountMsgR: the configuration reply with the number of detectors (type 184).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigGetDetectorsCountMsgR : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_GET_DETECTORS_COUNT_RESPONSE;

    // Built for sending: answers the message whose id is queryId, version current[type].
    CConfigGetDetectorsCountMsgR(uint32_t unitId, uint32_t queryId, uint32_t count);
    // From a received datagram; the length rule comes from the type table.
    CConfigGetDetectorsCountMsgR(const uint8_t* bytes, int32_t length);

    uint32_t GetCount() const { return GetU32(17); }
};
