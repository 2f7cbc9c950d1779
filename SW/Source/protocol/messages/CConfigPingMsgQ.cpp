/*
 * Builds the configuration ping around the process-wide reply port, or passes a received one to
 * CMsg.
 */
#include "CConfigPingMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CConfigPingMsgQ)

CConfigPingMsgQ::CConfigPingMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

CConfigPingMsgQ::CConfigPingMsgQ(uint32_t unitId)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    PutU32(17, static_cast<uint32_t>(GetConfigReplyPort()));
    // A ping opens an exchange, so it takes a new id.
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
