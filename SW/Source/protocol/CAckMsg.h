// CAckMsg: the acknowledgement (type 192), a 19-byte frame without payload that repeats the id of
// the message it acknowledges. Read with the response flag set.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CAckMsg : public CMsg {
public:
    static constexpr int32_t kLength = 19;

    // Built for sending: version current[192], the acknowledged message's id.
    CAckMsg(uint32_t unitId, uint32_t acknowledgedId);
    // From a received datagram.
    CAckMsg(const uint8_t* bytes, int32_t length);

    void Dump() const override;
};
