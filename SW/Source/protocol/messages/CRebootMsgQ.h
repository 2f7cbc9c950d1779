// CRebootMsgQ: the reboot query (type 50).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CRebootMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_REBOOT_QUERY;

    // Built for sending: a new message id, version current[type].
    CRebootMsgQ(uint32_t unitId, uint8_t operation);
    // From a received datagram; the length rule comes from the type table.
    CRebootMsgQ(const uint8_t* bytes, int32_t length);

    uint8_t GetOperation() const { return GetU8(17); }  // not read by the simulator

    void Dump() const override;
};
