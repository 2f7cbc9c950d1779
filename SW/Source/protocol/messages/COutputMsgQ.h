// COutputMsgQ: the output query (type 49): switch one output on for a time.
#pragma once
#include <cstdint>

#include "CMsg.h"

class COutputMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_OUTPUT_QUERY;

    // Built for sending: a new message id, version current[type]; time in milliseconds.
    COutputMsgQ(uint32_t unitId, uint8_t output, int32_t timeMs);
    // From a received datagram; the length rule comes from the type table.
    COutputMsgQ(const uint8_t* bytes, int32_t length);

    uint8_t GetBit() const { return GetU8(17); }  // output number
    int32_t GetTime() const { return GetI32(18); }  // milliseconds

    void Dump() const override;
};
