// CConfigSetTimeMsgQ: the configuration set-time request (type 132).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigSetTimeMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_SET_TIME_QUERY;

    // Built for sending: a new message id, version current[type].
    CConfigSetTimeMsgQ(uint32_t unitId, int32_t sessionId, uint32_t time);
    // From a received datagram; the length rule comes from the type table.
    CConfigSetTimeMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }  // session number given by the login reply
    uint32_t GetTime() const { return GetU32(21); }
};
