/*
 * Creates the variable count reply from received bytes, or fills one for sending.
 */
#include "CConfigGetEntriesCountMsgR.h"

#include "MsgFields.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CConfigGetEntriesCountMsgR)

CConfigGetEntriesCountMsgR::CConfigGetEntriesCountMsgR(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

CConfigGetEntriesCountMsgR::CConfigGetEntriesCountMsgR(uint32_t unitId, uint32_t queryId, uint32_t count)
    : CMsg(kType, MsgLengthFor(kType, GetMsgCurrentVersion(kType)))
{
    A_GUARD_BEGIN
    PutU32(17, count);
    // The frame was sized for this same version, and queryId ties the reply to its request.
    WriteHeader(unitId, kType, static_cast<uint16_t>(GetMsgCurrentVersion(kType)), queryId);
    A_GUARD_END
}
