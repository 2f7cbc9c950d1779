// CConfigLoginMsgR: the configuration login reply (type 180): the session number.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigLoginMsgR : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_LOGIN_RESPONSE;

    // Built for sending: answers the message whose id is queryId, version current[type].
    CConfigLoginMsgR(uint32_t unitId, uint32_t queryId, int32_t sessionId);
    // From a received datagram; the length rule comes from the type table.
    CConfigLoginMsgR(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }
};
