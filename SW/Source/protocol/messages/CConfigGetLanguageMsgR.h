// CConfigGetLanguageMsgR: the configuration language reply (type 197); never sent.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigGetLanguageMsgR : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_GET_LANGUAGE_RESPONSE;

    // From a received datagram; the length rule comes from the type table.
    CConfigGetLanguageMsgR(const uint8_t* bytes, int32_t length);

    // Eight bytes nobody fills or reads: 8 bytes, or null when the datagram is too short.
    const uint8_t* GetLanguage() const { return GetBytes(17, 8); }
};
