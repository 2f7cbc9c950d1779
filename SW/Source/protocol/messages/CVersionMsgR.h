// CVersionMsgR: the version response (type 64): the unit's name and version numbers.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CVersionMsgR : public CMsg {
public:
    static constexpr uint16_t kType = MT_VERSION_RESPONSE;

    // Built for sending: answers the message whose id is queryId, version current[type].
    CVersionMsgR(uint32_t unitId, uint32_t queryId, const char* name, uint8_t major, uint8_t minor, uint8_t revision);
    // From a received datagram; the length rule comes from the type table.
    CVersionMsgR(const uint8_t* bytes, int32_t length);

    aString GetName() const { return GetText(17, 64); }  // at most 63 characters
    uint8_t GetMajor() const { return GetU8(81); }
    uint8_t GetMinor() const { return GetU8(82); }
    uint8_t GetRevision() const { return GetU8(83); }

    void Dump() const override;
};
