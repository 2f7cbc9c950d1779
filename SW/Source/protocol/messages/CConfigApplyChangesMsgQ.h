// CConfigApplyChangesMsgQ: the configuration apply-changes request (type 141).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigApplyChangesMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_APPLY_CHANGES_QUERY;

    // Built for sending: a new message id, version current[type].
    CConfigApplyChangesMsgQ(uint32_t unitId, int32_t sessionId);
    // From a received datagram; the length rule comes from the type table.
    CConfigApplyChangesMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }  // session number given by the login reply
};
