// CConfigGetEntryMsgQ: the configuration request for one variable (type 151), by name or by index.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigGetEntryMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_GET_ENTRY_QUERY;

    // Built for sending: a new message id; an empty name asks by index.
    CConfigGetEntryMsgQ(uint32_t unitId, int32_t sessionId, const char* name, uint32_t index);
    // From a received datagram; the length rule comes from the type table.
    CConfigGetEntryMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }  // session number given by the login reply
    aString GetName() const { return GetText(21, 64); }
    uint32_t GetIndex() const { return GetU32(85); }  // used with an empty name
};
