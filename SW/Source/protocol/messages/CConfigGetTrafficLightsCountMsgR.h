// CConfigGetTrafficLightsCountMsgR: the configuration reply with the number of traffic lights (type 189).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigGetTrafficLightsCountMsgR : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_GET_TRAFFIC_LIGHTS_COUNT_RESPONSE;

    // Built for sending: answers the message whose id is queryId, version current[type].
    CConfigGetTrafficLightsCountMsgR(uint32_t unitId, uint32_t queryId, uint32_t count);
    // From a received datagram; the length rule comes from the type table.
    CConfigGetTrafficLightsCountMsgR(const uint8_t* bytes, int32_t length);

    uint32_t GetCount() const { return GetU32(17); }
};
