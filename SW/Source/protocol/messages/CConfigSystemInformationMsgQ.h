// CConfigSystemInformationMsgQ: the configuration system information request (type 137).
// Versions 0 and 1 share the layout.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigSystemInformationMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_SYSTEM_INFORMATION_QUERY;

    // Built for sending: a new message id, version current[type].
    CConfigSystemInformationMsgQ(uint32_t unitId, int32_t sessionId);
    // From a received datagram; the length rule comes from the type table.
    CConfigSystemInformationMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }  // session number given by the login reply
};
