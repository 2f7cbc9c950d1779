// CTrafficLightsCountMsgQ: the traffic lights count query (type 45), without payload.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CTrafficLightsCountMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_TRAFFIC_LIGHTS_COUNT_QUERY;

    // Built for sending: a new message id, version current[type].
    explicit CTrafficLightsCountMsgQ(uint32_t unitId);
    // From a received datagram; the length rule comes from the type table.
    CTrafficLightsCountMsgQ(const uint8_t* bytes, int32_t length);

    void Dump() const override;
};
