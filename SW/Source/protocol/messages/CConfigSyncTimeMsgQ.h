// CConfigSyncTimeMsgQ: the configuration time synchronisation request (type 131).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigSyncTimeMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_SYNC_TIME_QUERY;

    // Built for sending: a new message id, version current[type].
    CConfigSyncTimeMsgQ(uint32_t unitId, int32_t sessionId);
    // From a received datagram; the length rule comes from the type table.
    CConfigSyncTimeMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }  // session number given by the login reply
};
