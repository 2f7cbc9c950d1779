/*
 * Builds the request to change one variable, or passes a received one to CMsg.
 */
#include "CConfigSetEntryMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CConfigSetEntryMsgQ)

CConfigSetEntryMsgQ::CConfigSetEntryMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

CConfigSetEntryMsgQ::CConfigSetEntryMsgQ(uint32_t unitId, int32_t sessionId, const char* name, const char* value)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    PutI32(17, sessionId);
    PutText(21, 64, name);
    // The value starts where the 64-byte name field ends: 21 + 64 = 85.
    PutText(85, 64, value);
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
