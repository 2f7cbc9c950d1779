// CDetectorsCountMsgQ: the detectors count query (type 40), without payload.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CDetectorsCountMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_DETECTORS_COUNT_QUERY;

    // Built for sending: a new message id, version current[type].
    explicit CDetectorsCountMsgQ(uint32_t unitId);
    // From a received datagram; the length rule comes from the type table.
    CDetectorsCountMsgQ(const uint8_t* bytes, int32_t length);

    void Dump() const override;
};
