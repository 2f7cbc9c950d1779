// CConfigSetLanguageMsgQ: the configuration request to set the language (type 174); the server refuses it.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigSetLanguageMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_SET_LANGUAGE_QUERY;

    // From a received datagram; the length rule comes from the type table.
    CConfigSetLanguageMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }  // session number given by the login reply
    // Eight bytes nobody fills or reads: 8 bytes, or null when the datagram is too short.
    const uint8_t* GetLanguage() const { return GetBytes(21, 8); }
};
