// CIOMsgQ: the inputs and outputs query (type 35), without payload.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CIOMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_IO_QUERY;

    // Built for sending: a new message id, version current[type].
    explicit CIOMsgQ(uint32_t unitId);
    // From a received datagram; the length rule comes from the type table.
    CIOMsgQ(const uint8_t* bytes, int32_t length);

    void Dump() const override;
};
