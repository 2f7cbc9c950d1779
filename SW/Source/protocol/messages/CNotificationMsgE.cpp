/*
 * Builds, wraps and prints an event with one code byte at 17. Length and header version both come
 * from the type's current version, and the message id is a new one.
 */
#include "CNotificationMsgE.h"

#include <cstdio>

#include "MsgFields.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CNotificationMsgE)

CNotificationMsgE::CNotificationMsgE(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

CNotificationMsgE::CNotificationMsgE(uint32_t unitId, uint8_t code)
    : CMsg(kType, MsgLengthFor(kType, GetMsgCurrentVersion(kType)))
{
    A_GUARD_BEGIN
    PutU8(17, code);
    WriteHeader(unitId, kType, static_cast<uint16_t>(GetMsgCurrentVersion(kType)), NextMsgId());
    A_GUARD_END
}

void CNotificationMsgE::Dump() const
{
    DumpBegin("CNotificationMsgE");
    std::printf("Code = %c\n", static_cast<char>(GetCode()));
    DumpEnd("CNotificationMsgE");
}
