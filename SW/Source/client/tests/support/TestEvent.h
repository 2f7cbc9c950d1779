// An event frame of any type with a chosen unit id, message id and payload, built for the tests as a unit
// would send it.
#pragma once
#include <cstring>
#include <vector>

#include "CMsg.h"

class TestEvent : public CMsg {
public:
    TestEvent(uint16_t type, uint32_t unitId, uint32_t msgId, const std::vector<uint8_t>& payload = {})
        : CMsg(type, kEmptyLength + static_cast<int32_t>(payload.size()))
    {
        if (!payload.empty()) PutBytes(kPayloadOffset, payload.data(), static_cast<int32_t>(payload.size()));
        WriteHeader(unitId, type, 0, msgId);
        SetResponse(false);
    }
};
