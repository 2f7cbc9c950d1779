/*
 * Builds the set-time request, or passes a received one to CMsg.
 */
#include "CConfigSetTimeMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CConfigSetTimeMsgQ)

CConfigSetTimeMsgQ::CConfigSetTimeMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

CConfigSetTimeMsgQ::CConfigSetTimeMsgQ(uint32_t unitId, int32_t sessionId, uint32_t time)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    PutI32(17, sessionId);
    // The time follows the four bytes of the session number: 17 + 4 = 21.
    PutU32(21, time);
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
