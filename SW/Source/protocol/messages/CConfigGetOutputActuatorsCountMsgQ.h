// CConfigGetOutputActuatorsCountMsgQ: the configuration request for the number of output actuators (type 175).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigGetOutputActuatorsCountMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_GET_OUTPUT_ACTUATORS_COUNT_QUERY;

    // Built for sending: a new message id, version current[type].
    CConfigGetOutputActuatorsCountMsgQ(uint32_t unitId, int32_t sessionId);
    // From a received datagram; the length rule comes from the type table.
    CConfigGetOutputActuatorsCountMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }  // session number given by the login reply
};
