// CConfigPasswordChangeMsgQ: the configuration password change request (type 130).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigPasswordChangeMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_PASSWORD_QUERY;

    // Built for sending: a new message id; the new password is cut at 63 characters (null: empty).
    CConfigPasswordChangeMsgQ(uint32_t unitId, int32_t sessionId, const char* password);
    // From a received datagram; the length rule comes from the type table.
    CConfigPasswordChangeMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }  // session number given by the login reply
    aString GetPassword() const { return GetText(21, 64); }  // the new password; secret: never log it in the clear
};
