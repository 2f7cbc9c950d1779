// CConfigPingMsgQ: the configuration ping (type 51): no session, the port the replies go to.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigPingMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_PING_QUERY;

    // Built for sending: a new message id; ReplyPort is the process-wide configuration reply port.
    explicit CConfigPingMsgQ(uint32_t unitId);
    // From a received datagram; the length rule comes from the type table.
    CConfigPingMsgQ(const uint8_t* bytes, int32_t length);

    uint32_t GetReplyPort() const { return GetU32(17); }  // the client's configuration reply port
};
