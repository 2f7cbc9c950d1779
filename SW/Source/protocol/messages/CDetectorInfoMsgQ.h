// CDetectorInfoMsgQ: the detector information query (type 41): a position in the unit's detector list.
// Every version has the same layout.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CDetectorInfoMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_DETECTOR_INFORMATION_QUERY;

    // Built for sending: a new message id, version current[type].
    CDetectorInfoMsgQ(uint32_t unitId, uint32_t index);
    // From a received datagram; the length rule comes from the type table.
    CDetectorInfoMsgQ(const uint8_t* bytes, int32_t length);

    uint32_t GetIndex() const { return GetU32(17); }  // position of the detector in the unit's list

    void Dump() const override;
};
