// CConfigGetLanguageMsgQ: the configuration request for the language (type 173); the server refuses it.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigGetLanguageMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_GET_LANGUAGE_QUERY;

    // From a received datagram; the length rule comes from the type table.
    CConfigGetLanguageMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }  // session number given by the login reply
};
