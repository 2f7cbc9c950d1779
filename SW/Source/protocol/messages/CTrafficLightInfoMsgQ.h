// CTrafficLightInfoMsgQ: the traffic light information query (type 46): a position in the unit's list.
// Versions 0 and 1 share the layout.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CTrafficLightInfoMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_TRAFFIC_LIGHT_INFORMATION_QUERY;

    // Built for sending: a new message id, version current[type].
    CTrafficLightInfoMsgQ(uint32_t unitId, uint32_t index);
    // From a received datagram; the length rule comes from the type table.
    CTrafficLightInfoMsgQ(const uint8_t* bytes, int32_t length);

    uint32_t GetIndex() const { return GetU32(17); }

    void Dump() const override;
};
