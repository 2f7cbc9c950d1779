// CConfigGetDetectorsCountMsgQ: the configuration request for the number of detectors (type 160).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigGetDetectorsCountMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_GET_DETECTORS_COUNT_QUERY;

    // Built for sending: a new message id, version current[type].
    CConfigGetDetectorsCountMsgQ(uint32_t unitId, int32_t sessionId);
    // From a received datagram; the length rule comes from the type table.
    CConfigGetDetectorsCountMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }  // session number given by the login reply
};
