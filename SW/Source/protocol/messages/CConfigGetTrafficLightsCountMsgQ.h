// CConfigGetTrafficLightsCountMsgQ: the configuration request for the number of traffic lights (type 167).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigGetTrafficLightsCountMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_GET_TRAFFIC_LIGHTS_COUNT_QUERY;

    // Built for sending: a new message id, version current[type].
    CConfigGetTrafficLightsCountMsgQ(uint32_t unitId, int32_t sessionId);
    // From a received datagram; the length rule comes from the type table.
    CConfigGetTrafficLightsCountMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }  // session number given by the login reply
};
