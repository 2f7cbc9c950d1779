// CConfigGetEntriesCountMsgR: the configuration reply with the number of variables (type 182).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigGetEntriesCountMsgR : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_GET_ENTRIES_COUNT_RESPONSE;

    // Built for sending: answers the message whose id is queryId, version current[type].
    CConfigGetEntriesCountMsgR(uint32_t unitId, uint32_t queryId, uint32_t count);
    // From a received datagram; the length rule comes from the type table.
    CConfigGetEntriesCountMsgR(const uint8_t* bytes, int32_t length);

    uint32_t GetCount() const { return GetU32(17); }
};
