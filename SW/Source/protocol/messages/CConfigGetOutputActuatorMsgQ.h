// CConfigGetOutputActuatorMsgQ: the configuration request for one output actuator (type 177).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigGetOutputActuatorMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_GET_OUTPUT_ACTUATOR_QUERY;

    // Built for sending: a new message id, version current[type]; index -1 names the item by identifier.
    CConfigGetOutputActuatorMsgQ(uint32_t unitId, int32_t sessionId, int32_t index, uint32_t id);
    // From a received datagram; the length rule comes from the type table.
    CConfigGetOutputActuatorMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }  // session number given by the login reply
    int32_t GetIndex() const { return GetI32(21); }  // -1: by identifier
    uint32_t GetActuatorId() const { return GetU32(25); }
};
