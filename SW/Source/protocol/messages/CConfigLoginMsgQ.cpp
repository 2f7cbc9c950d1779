/*
 * Creates the login request from received bytes, or fills one for sending.
 */
#include "CConfigLoginMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CConfigLoginMsgQ)

CConfigLoginMsgQ::CConfigLoginMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

CConfigLoginMsgQ::CConfigLoginMsgQ(uint32_t unitId, const char* password, uint32_t replyPort)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    PutText(17, 64, password);
    // No session number comes first, so the password starts at 17 and the port at 17 + 64 = 81.
    PutU32(81, replyPort);
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
