// CConfigSetOutputActuatorMsgQ: the configuration request to add or change an output actuator
// (type 178, 200 bytes): SessionId at 17, Action at 21, the output-actuator record at 23, OldId at
// 194. The configuration server refuses it.
#pragma once
#include "TOutputActuatorRecordMsg.h"

class CConfigSetOutputActuatorMsgQ : public TOutputActuatorRecordMsg<23> {
public:
    static constexpr uint16_t kType = MT_CNF_SET_OUTPUT_ACTUATOR_QUERY;

    // From a received datagram.
    CConfigSetOutputActuatorMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }
    uint16_t GetAction() const { return GetU16(21); }
    int32_t GetOldId() const { return GetI32(194); }
};
