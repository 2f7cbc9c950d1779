// CVersionMsgQ: the version query (type 32), without payload.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CVersionMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_VERSION_QUERY;

    // Built for sending: a new message id, version current[type].
    explicit CVersionMsgQ(uint32_t unitId);
    // From a received datagram; the length rule comes from the type table.
    CVersionMsgQ(const uint8_t* bytes, int32_t length);

    void Dump() const override;
};
