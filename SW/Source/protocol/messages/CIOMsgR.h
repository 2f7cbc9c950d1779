// CIOMsgR: the inputs and outputs response (type 67): both as bit strings.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CIOMsgR : public CMsg {
public:
    static constexpr uint16_t kType = MT_IO_RESPONSE;

    // Built for sending: answers the message whose id is queryId, version current[type].
    CIOMsgR(uint32_t unitId, uint32_t queryId, uint32_t inputChannels, uint32_t outputChannels);
    // From a received datagram; the length rule comes from the type table.
    CIOMsgR(const uint8_t* bytes, int32_t length);

    uint32_t GetInputChannels() const { return GetU32(17); }
    uint32_t GetOutputChannels() const { return GetU32(21); }

    void Dump() const override;
};
