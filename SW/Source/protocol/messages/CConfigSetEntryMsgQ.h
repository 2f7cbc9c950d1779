// CConfigSetEntryMsgQ: the configuration request to change one variable (type 152).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigSetEntryMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_SET_ENTRY_QUERY;

    // Built for sending: a new message id; name and value are cut at 63 characters (null: empty).
    CConfigSetEntryMsgQ(uint32_t unitId, int32_t sessionId, const char* name, const char* value);
    // From a received datagram; the length rule comes from the type table.
    CConfigSetEntryMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }  // session number given by the login reply
    aString GetName() const { return GetText(21, 64); }
    aString GetValue() const { return GetText(85, 64); }
};
