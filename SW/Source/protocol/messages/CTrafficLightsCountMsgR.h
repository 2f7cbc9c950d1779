// CTrafficLightsCountMsgR: the traffic lights count response (type 77).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CTrafficLightsCountMsgR : public CMsg {
public:
    static constexpr uint16_t kType = MT_TRAFFIC_LIGHTS_COUNT_RESPONSE;

    // Built for sending: answers the message whose id is queryId, version current[type].
    CTrafficLightsCountMsgR(uint32_t unitId, uint32_t queryId, uint32_t count);
    // From a received datagram; the length rule comes from the type table.
    CTrafficLightsCountMsgR(const uint8_t* bytes, int32_t length);

    uint32_t GetCount() const { return GetU32(17); }

    void Dump() const override;
};
