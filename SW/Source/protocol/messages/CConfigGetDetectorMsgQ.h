// CConfigGetDetectorMsgQ: the configuration request for one detector (type 162); every version has the same layout.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigGetDetectorMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_GET_DETECTOR_QUERY;

    // Built for sending: a new message id, version current[type]; index -1 names the item by identifier.
    CConfigGetDetectorMsgQ(uint32_t unitId, int32_t sessionId, int32_t index, uint32_t id);
    // From a received datagram; the length rule comes from the type table.
    CConfigGetDetectorMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }  // session number given by the login reply
    int32_t GetIndex() const { return GetI32(21); }  // -1: by identifier
    uint32_t GetDetectorId() const { return GetU32(25); }
};
