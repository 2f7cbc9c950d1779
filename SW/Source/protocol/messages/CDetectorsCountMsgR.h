// CDetectorsCountMsgR: the detectors count response (type 72), written in the query's version.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CDetectorsCountMsgR : public CMsg {
public:
    static constexpr uint16_t kType = MT_DETECTORS_COUNT_RESPONSE;

    // Built for sending: answers the message whose id is queryId, written with the given version.
    CDetectorsCountMsgR(uint32_t unitId, uint32_t queryId, uint16_t version, uint32_t count);
    // From a received datagram; the length rule comes from the type table.
    CDetectorsCountMsgR(const uint8_t* bytes, int32_t length);

    uint32_t GetCount() const { return GetU32(17); }

    void Dump() const override;
};
