// CConfigLoginMsgQ: the configuration login request (type 128): no session, the password and the reply port.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigLoginMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_LOGIN_QUERY;

    // Built for sending: a new message id; the password is cut at 63 characters (null: empty).
    CConfigLoginMsgQ(uint32_t unitId, const char* password, uint32_t replyPort);
    // From a received datagram; the length rule comes from the type table.
    CConfigLoginMsgQ(const uint8_t* bytes, int32_t length);

    aString GetPassword() const { return GetText(17, 64); }  // secret: never log it in the clear
    uint32_t GetReplyPort() const { return GetU32(81); }
};
