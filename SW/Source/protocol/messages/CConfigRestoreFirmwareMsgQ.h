// CConfigRestoreFirmwareMsgQ: the configuration firmware restore request (type 134).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigRestoreFirmwareMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_RESTORE_FIRMWARE_QUERY;

    // Built for sending: a new message id, version current[type].
    CConfigRestoreFirmwareMsgQ(uint32_t unitId, int32_t sessionId);
    // From a received datagram; the length rule comes from the type table.
    CConfigRestoreFirmwareMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }  // session number given by the login reply
};
