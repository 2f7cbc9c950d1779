// CStatusMsgR: the status response (type 66): the unit's start-up time.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CStatusMsgR : public CMsg {
public:
    static constexpr uint16_t kType = MT_STATUS_RESPONSE;

    // Built for sending: answers the message whose id is queryId, version current[type].
    CStatusMsgR(uint32_t unitId, uint32_t queryId, uint32_t upTime);
    // From a received datagram; the length rule comes from the type table.
    CStatusMsgR(const uint8_t* bytes, int32_t length);

    uint32_t GetUpTime() const { return GetU32(17); }  // the unit's start-up time; a change means a changed configuration

    void Dump() const override;
};
