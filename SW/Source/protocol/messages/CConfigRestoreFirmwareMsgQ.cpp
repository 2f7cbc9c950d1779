/*
 * Builds the firmware restore request, whose only field after the header is the session number, or
 * passes a received one to CMsg.
 */
#include "CConfigRestoreFirmwareMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CConfigRestoreFirmwareMsgQ)

CConfigRestoreFirmwareMsgQ::CConfigRestoreFirmwareMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

CConfigRestoreFirmwareMsgQ::CConfigRestoreFirmwareMsgQ(uint32_t unitId, int32_t sessionId)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    PutI32(17, sessionId);
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
