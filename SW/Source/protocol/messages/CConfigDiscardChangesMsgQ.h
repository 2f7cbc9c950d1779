// CConfigDiscardChangesMsgQ: the configuration discard-changes request (type 142).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigDiscardChangesMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_DISCARD_CHANGES_QUERY;

    // Built for sending: a new message id, version current[type].
    CConfigDiscardChangesMsgQ(uint32_t unitId, int32_t sessionId);
    // From a received datagram; the length rule comes from the type table.
    CConfigDiscardChangesMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }  // session number given by the login reply
};
