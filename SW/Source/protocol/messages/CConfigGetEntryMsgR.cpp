/*
 * Creates the one-variable reply from received bytes, or fills one for sending.
 */
#include "CConfigGetEntryMsgR.h"

#include "MsgFields.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CConfigGetEntryMsgR)

CConfigGetEntryMsgR::CConfigGetEntryMsgR(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

CConfigGetEntryMsgR::CConfigGetEntryMsgR(uint32_t unitId, uint32_t queryId, const char* name, const char* value, const char* description1, const char* description2)
    : CMsg(kType, MsgLengthFor(kType, GetMsgCurrentVersion(kType)))
{
    A_GUARD_BEGIN
    PutText(17, 64, name);
    PutText(81, 64, value);
    // Fixed-width fields follow each other without gaps: 17 + 64 = 81, 81 + 64 = 145, 145 + 256 =
    // 401, and the last ends before 657.
    PutText(145, 256, description1);
    PutText(401, 256, description2);
    WriteHeader(unitId, kType, static_cast<uint16_t>(GetMsgCurrentVersion(kType)), queryId);
    A_GUARD_END
}
