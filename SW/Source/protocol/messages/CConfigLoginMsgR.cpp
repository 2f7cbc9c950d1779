/*
 * Builds the login reply that hands the client its session number, or passes a received one to
 * CMsg.
 */
#include "CConfigLoginMsgR.h"

#include "MsgFields.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CConfigLoginMsgR)

CConfigLoginMsgR::CConfigLoginMsgR(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

CConfigLoginMsgR::CConfigLoginMsgR(uint32_t unitId, uint32_t queryId, int32_t sessionId)
    : CMsg(kType, MsgLengthFor(kType, GetMsgCurrentVersion(kType)))
{
    A_GUARD_BEGIN
    PutI32(17, sessionId);
    // Reuses the query's id, not a new one, so the reply matches its request.
    WriteHeader(unitId, kType, static_cast<uint16_t>(GetMsgCurrentVersion(kType)), queryId);
    A_GUARD_END
}
