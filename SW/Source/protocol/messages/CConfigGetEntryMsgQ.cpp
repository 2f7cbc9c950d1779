/*
 * Creates the one-variable request from received bytes, or fills one for sending.
 */
#include "CConfigGetEntryMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CConfigGetEntryMsgQ)

CConfigGetEntryMsgQ::CConfigGetEntryMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

CConfigGetEntryMsgQ::CConfigGetEntryMsgQ(uint32_t unitId, int32_t sessionId, const char* name, uint32_t index)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    PutI32(17, sessionId);
    PutText(21, 64, name);
    // The name takes 64 bytes however short its text, so the index lies at 21 + 64 = 85.
    PutU32(85, index);
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
