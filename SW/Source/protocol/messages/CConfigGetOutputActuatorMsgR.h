// CConfigGetOutputActuatorMsgR: the configuration reply with one output actuator (type 199, 190
// bytes): the output-actuator record at 17. The configuration server never sends it.
#pragma once
#include "TOutputActuatorRecordMsg.h"

class CConfigGetOutputActuatorMsgR : public TOutputActuatorRecordMsg<17> {
public:
    static constexpr uint16_t kType = MT_CNF_GET_OUTPUT_ACTUATOR_RESPONSE;

    // From a received datagram.
    CConfigGetOutputActuatorMsgR(const uint8_t* bytes, int32_t length);
};
