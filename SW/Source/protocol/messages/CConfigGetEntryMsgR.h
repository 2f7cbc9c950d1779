// CConfigGetEntryMsgR: the configuration reply with one variable (type 183): name, value and two descriptions.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigGetEntryMsgR : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_GET_ENTRY_RESPONSE;

    // Built for sending: answers the message whose id is queryId, version current[type].
    CConfigGetEntryMsgR(uint32_t unitId, uint32_t queryId, const char* name, const char* value, const char* description1, const char* description2);
    // From a received datagram; the length rule comes from the type table.
    CConfigGetEntryMsgR(const uint8_t* bytes, int32_t length);

    aString GetName() const { return GetText(17, 64); }
    aString GetValue() const { return GetText(81, 64); }  // may hold a secret: callers mask it in logs
    aString GetDescription1() const { return GetText(145, 256); }
    aString GetDescription2() const { return GetText(401, 256); }
};
