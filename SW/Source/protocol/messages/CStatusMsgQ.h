// CStatusMsgQ: the status query (type 34), without payload.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CStatusMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_STATUS_QUERY;

    // Built for sending: a new message id, version current[type].
    explicit CStatusMsgQ(uint32_t unitId);
    // From a received datagram; the length rule comes from the type table.
    CStatusMsgQ(const uint8_t* bytes, int32_t length);

    void Dump() const override;
};
