// CConfigGetOutputActuatorsCountMsgR: the configuration reply with the number of output actuators (type 198); never sent.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigGetOutputActuatorsCountMsgR : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_GET_OUTPUT_ACTUATORS_COUNT_RESPONSE;

    // From a received datagram; the length rule comes from the type table.
    CConfigGetOutputActuatorsCountMsgR(const uint8_t* bytes, int32_t length);

    uint32_t GetCount() const { return GetU32(17); }
};
