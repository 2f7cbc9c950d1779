/*
 * Carries a single yes-or-no answer as a flag at byte 17, which the dump reads back through
 * GetSendInputChanges.
 */
#include "CUnitTasksMsgR.h"

#include <cstdio>

#include "MsgFields.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CUnitTasksMsgR)

CUnitTasksMsgR::CUnitTasksMsgR(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

// queryId goes where a query has its new message id, which ties this answer to its question.
CUnitTasksMsgR::CUnitTasksMsgR(uint32_t unitId, uint32_t queryId, bool sendInputChanges)
    : CMsg(kType, MsgLengthFor(kType, GetMsgCurrentVersion(kType)))
{
    A_GUARD_BEGIN
    PutFlag(17, sendInputChanges);
    WriteHeader(unitId, kType, static_cast<uint16_t>(GetMsgCurrentVersion(kType)), queryId);
    A_GUARD_END
}

void CUnitTasksMsgR::Dump() const
{
    DumpBegin("CUnitTasksMsgR");
    std::printf("SendInputChangeds     = %s\n", GetSendInputChanges() ? "Yes" : "No");
    DumpEnd("CUnitTasksMsgR");
}
