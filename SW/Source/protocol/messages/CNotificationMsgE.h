// CNotificationMsgE: the notification event (type 1): one code byte (1: the unit has started).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CNotificationMsgE : public CMsg {
public:
    static constexpr uint16_t kType = MT_NOTIFICATION;

    // Built for sending: a new message id, version current[type].
    CNotificationMsgE(uint32_t unitId, uint8_t code);
    // From a received datagram; the length rule comes from the type table.
    CNotificationMsgE(const uint8_t* bytes, int32_t length);

    uint8_t GetCode() const { return GetU8(17); }

    void Dump() const override;
};
