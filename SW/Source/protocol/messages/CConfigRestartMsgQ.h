// CConfigRestartMsgQ: the configuration restart request (type 143).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigRestartMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_RESTART_QUERY;

    // From a received datagram; the length rule comes from the type table.
    CConfigRestartMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }  // session number given by the login reply
};
