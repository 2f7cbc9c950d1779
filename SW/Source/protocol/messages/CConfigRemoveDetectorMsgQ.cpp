/*
 * Builds the request to remove a detector, or passes a received one to CMsg.
 */
#include "CConfigRemoveDetectorMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CConfigRemoveDetectorMsgQ)

CConfigRemoveDetectorMsgQ::CConfigRemoveDetectorMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

CConfigRemoveDetectorMsgQ::CConfigRemoveDetectorMsgQ(uint32_t unitId, int32_t sessionId, int32_t index, uint32_t id)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    PutI32(17, sessionId);
    PutI32(21, index);
    // Index and id both travel, back to back after the session number: 21 + 4 = 25.
    PutU32(25, id);
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
