// CConfigRestoreEntryMsgQ: the configuration request to restore one variable's default (type 153).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigRestoreEntryMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_RESTORE_ENTRY_QUERY;

    // Built for sending: a new message id; the name is cut at 63 characters (null: empty).
    CConfigRestoreEntryMsgQ(uint32_t unitId, int32_t sessionId, const char* name);
    // From a received datagram; the length rule comes from the type table.
    CConfigRestoreEntryMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }  // session number given by the login reply
    aString GetName() const { return GetText(21, 64); }
};
